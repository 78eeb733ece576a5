/*
 * Shows the prompt interface's questions and notices as modal Qt message boxes over the active
 * window, with Czech captions on their buttons from CzechButtonTexts. Confirm and ConfirmWarning
 * return true only when Yes is pressed.
 */
#include "engine/editors/messageboxprompt.h"

#include <QAbstractButton>
#include <QApplication>

using namespace Qt::StringLiterals;

void CzechButtonTexts(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, QString> texts[] = {
        {QMessageBox::Yes, u"Ano"_s},
        {QMessageBox::No, u"Ne"_s},
        {QMessageBox::Cancel, u"Zrušit"_s},
        {QMessageBox::Ok, u"OK"_s},
        {QMessageBox::Close, u"Zavřít"_s}};
    // A box lacks most of these buttons; button() returns null for them and they are skipped.
    for (const auto& [which, text] : texts)
        if (QAbstractButton* button = box.button(which))
            button->setText(text);
}

bool TMessageBoxPrompt::Confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // Enter answers No, and closing the box any other way also gives false, since only Yes returns
    // true.
    box.setDefaultButton(QMessageBox::No);
    CzechButtonTexts(box);
    return box.exec() == QMessageBox::Yes;
}

bool TMessageBoxPrompt::ConfirmWarning(const QString& text) {
    QMessageBox box(QMessageBox::Warning, u"Pozor"_s, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    CzechButtonTexts(box);
    return box.exec() == QMessageBox::Yes;
}

void TMessageBoxPrompt::Inform(const QString& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    CzechButtonTexts(box);
    box.exec();
}
