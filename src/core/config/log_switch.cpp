/*
 * Compares typed characters with prefixes of the switch word; after a full word, the next
 * character empties the buffer.
 */
#include "core/config/log_switch.h"

#include "core/platform/codepage.h"

namespace skav {

bool LogSwitch::Feed(char c) {
    buffer_.push_back(c);
    if (LowerCp1252(buffer_) != kLogSwitchWord.substr(0, buffer_.size())) {
        buffer_.clear();
    }
    if (buffer_ == kLogSwitchWord) {
        enabled_ = true;
    }
    return enabled_;
}

}  // namespace skav
