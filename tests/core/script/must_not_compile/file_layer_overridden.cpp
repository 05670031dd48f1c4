// The three file layers are final: no subclass can put one operation of
// the real files back under the overlay, or step past the journal.
#include "core/plan/overlay_files.h"
#include "core/script/journalled_files.h"
#include "core/script/script_files.h"

namespace {
class Overlay : public skav::OverlayFiles {};
class Journalled : public skav::JournalledFiles {};
class Real : public skav::RealScriptFiles {};
}  // namespace

// expect: cannot derive from 'final' base 'skav::OverlayFiles'
// expect: cannot derive from 'final' base 'skav::JournalledFiles'
// expect: cannot derive from 'final' base 'skav::RealScriptFiles'
