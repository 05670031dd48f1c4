#pragma once
// The program speaks German whatever the user's locale: Qt's own dialogs
// (file and folder pickers, the standard buttons) take their texts from Qt's
// German translation, and the program's message boxes name their buttons
// themselves.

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

}  // namespace skav::ui
