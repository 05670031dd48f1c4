/*
 * Puts German texts and date forms into the user interface: a translator for Qt's own dialogs,
 * button labels for message boxes, and two date formatters, of which the text one parses and then
 * hands over to the other.
 */
#include "ui/controls/german_ui.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace skav::ui {

bool LoadQtGermanTranslations() {
    // Set only after success, so a failed attempt can be repeated by a later call.
    static QTranslator* installed = nullptr;
    if (installed != nullptr) {
        return true;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

void UseGermanButtonTexts(QMessageBox& box) {
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } kTexts[] = {
        {QMessageBox::Yes, "Ja"},
        {QMessageBox::No, "Nein"},
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Cancel, "Abbrechen"},
    };
    for (const auto& [button, text] : kTexts) {
        // Null for a button the box lacks, so buttons must be added before this call.
        if (QAbstractButton* b = box.button(button)) {
            b->setText(QString::fromUtf8(text));
        }
    }
}

QString GermanDateTime(const QDateTime& when) {
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString GermanDateTime(std::string_view journalTime) {
    const QString text =
        QString::fromUtf8(journalTime.data(), static_cast<qsizetype>(journalTime.size()));
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm")}) {
        // The whole text must match: "2026-12-19 03:00" fails the first format and passes the
        // second.
        const QDateTime when = QDateTime::fromString(text, format);
        if (when.isValid()) {
            return GermanDateTime(when);
        }
    }
    return text;
}

}  // namespace skav::ui
