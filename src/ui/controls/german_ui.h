#pragma once
// The program speaks German whatever the user's locale: Qt's own dialogs
// (file and folder pickers, the standard buttons) take their texts from Qt's
// German translation, and the program's message boxes name their buttons
// themselves.

#include <string_view>

#include <QString>

class QDateTime;
class QMessageBox;

namespace skav::ui {

// Installs Qt's German translation ("qtbase_de.qm" in Qt's translations
// folder, QLibraryInfo::TranslationsPath) into the application, once; dialogs
// made afterwards are German. False when the file is missing or unreadable
// (the stock dialogs then stay English).
bool LoadQtGermanTranslations();

// Gives the box's standard buttons the texts "Ja", "Nein", "OK" and
// "Abbrechen".
void UseGermanButtonTexts(QMessageBox& box);

// A date and time as the window shows them: "19.12.2026 03:00" (day, month,
// year, hours and minutes, no seconds).
QString GermanDateTime(const QDateTime& when);

// The same for a journal's time text ("2026-12-19 03:00:36", local time);
// a text of any other form comes back unchanged.
QString GermanDateTime(std::string_view journalTime);

}  // namespace skav::ui
