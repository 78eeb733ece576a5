/*
 * Builds the fixed-width "O programu" dialog, which stacks a large bold name, a purpose line, a
 * version line, a wrapped licence notice and a selectable contact line above an OK button that
 * accepts the dialog. VersionLine and Contact are static, so their texts can be had without
 * building the window.
 */
#include "manual/formabout.h"

#include "engine/setuptree.h"
#include "manual/contact.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(u"FormAbout"_s);
    setWindowTitle(u"O programu"_s);
    Name = new QLabel(u"Lobrana"_s, this);
    Name->setObjectName(u"Name"_s);
    // The name gets a copy of the label's own font, made bold and 1.8 times larger. For example, 9
    // pt becomes 16.2 pt.
    QFont big = Name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.8);
    Name->setFont(big);
    auto* purpose = new QLabel(u"Elektronická čekárna lékařské ordinace"_s, this);
    Version = new QLabel(VersionLine(), this);
    Version->setObjectName(u"Version"_s);
    Licences = new QLabel(
        u"Písmo „Font/Out Line Font.ttf“ je Liberation Sans Bold z projektu Liberation Fonts "
        u"(licence SIL Open Font License 1.1): smí se volně používat a šířit, upravené písmo "
        u"pod jiným jménem.\n"
        u"Zvuky v „Zvuky/“ vznikly pro tento program řečovou syntézou espeak-ng (český hlas) "
        u"a programem sox; obrázky a texty v „Návody/“ byly vytvořeny pro tento program. "
        u"Obojí se smí volně používat, šířit i měnit."_s,
        this);
    Licences->setObjectName(u"Licences"_s);
    Licences->setWordWrap(true);
    ContactLine = new QLabel(u"Kontakt: "_s + Contact(), this);
    ContactLine->setObjectName(u"ContactLine"_s);
    ContactLine->setWordWrap(true);
    // The contact can be selected with the mouse, so it can be copied, but it cannot be edited.
    ContactLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Name);
    layout->addWidget(purpose);
    layout->addWidget(Version);
    layout->addSpacing(8);
    layout->addWidget(Licences);
    layout->addSpacing(8);
    layout->addWidget(ContactLine);
    layout->addWidget(buttons);
    // The width is fixed, and the licence and contact labels wrap to it, so only the height
    // follows the texts.
    setFixedWidth(460);
}

QString TFormAbout::VersionLine() {
    return u"Verze "_s + TSetupTree::VersionText();
}

QString TFormAbout::Contact() {
    // LOBRANA_CONTACT is read as UTF-8 bytes.
    return QString::fromUtf8(LOBRANA_CONTACT);
}
