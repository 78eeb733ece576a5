/*
 * A dialog that shows one queue candidate, decoded from a fixed-size record, with an editable
 * reason and note. The OK button stays hidden until the user changes the reason or the note; its
 * visibility is the changed state that IsChanged reports. Filling is set while the code fills
 * widgets itself, so SetReasons and ShowCandidate do not mark the dialog as changed. Priorities
 * maps each reason index to a candidate kind, so choosing a reason also updates the type label.
 */
#include "operator/candidateproperties.h"

#include "engine/candidate.h"
#include "engine/helpers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Times not yet reached show this text. ShowCandidate overwrites a time label only when that time
// is positive.
const QString NoTime = u"- - -"_s;

// An invalid colour turns auto-fill off and restores the default palette, so a label that is shown
// again loses its previous colour.
void SetLabelBackground(QLabel* label, const QColor& colour) {
    if (colour.isValid()) {
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, colour);
        label->setPalette(pal);
    } else {
        label->setAutoFillBackground(false);
        label->setPalette(QPalette());
    }
}

} // namespace

// Any other kind, NoKind among them, gives empty text.
QString TCandidateProperties::KindName(int kind) {
    switch (kind) {
    case TCandidate::Ordinary:
        return u"Běžný"_s;
    case TCandidate::Reserved:
        return u"Vyhrazený"_s;
    case TCandidate::Urgent:
        return u"Naléhavý"_s;
    default:
        return {};
    }
}

// Ordinary and unknown kinds give an invalid QColor, which SetLabelBackground treats as no
// background.
QColor TCandidateProperties::KindColour(int kind) {
    if (kind == TCandidate::Reserved)
        return TFrameFronta::ReservedRowColour;
    if (kind == TCandidate::Urgent)
        return TFrameFronta::UrgentRowColour;
    return {};
}

TCandidateProperties::TCandidateProperties(QWidget* parent) : QDialog(parent) {
    setWindowTitle(u"Podrobnosti"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* main = new QHBoxLayout(this);
    auto* grid = new QGridLayout;
    const QString captions[] = {u"Číslo:"_s,    u"Čas příchodu:"_s, u"Typ:"_s,    u"Důvod:"_s,
                                u"Poznámka:"_s, u"Stav:"_s,         u"Vyzván:"_s, u"Poprvé:"_s,
                                u"Naposled:"_s, u"Odbaven:"_s};
    LCislo = new QLabel(this);
    LTimeComing = new QLabel(this);
    LPriority = new QLabel(this);
    CBDuvody = new QComboBox(this);
    EPoznamka = new QLineEdit(this);
    EPoznamka->setMaxLength(TCandidate::NoteLength);
    LStatus = new QLabel(this);
    LOpakovan = new QLabel(NoTime, this);
    LPoprve = new QLabel(NoTime, this);
    LNaposledy = new QLabel(NoTime, this);
    LOdbaven = new QLabel(NoTime, this);
    // These must stay in the same order as captions, because the loop pairs them by index into
    // grid rows 0 to 9.
    QWidget* values[] = {LCislo,  LTimeComing, LPriority, CBDuvody,   EPoznamka,
                         LStatus, LOpakovan,   LPoprve,   LNaposledy, LOdbaven};
    for (int i = 0; i < 10; ++i) {
        grid->addWidget(new QLabel(captions[i], this), i, 0, Qt::AlignRight);
        grid->addWidget(values[i], i, 1);
    }
    main->addLayout(grid, 1);

    auto* right = new QVBoxLayout;
    // The photo label starts hidden. The framed placeholder panel of the same size shows until
    // ShowCandidate loads a picture.
    Foto = new QLabel(this);
    Foto->setScaledContents(true);
    Foto->setFixedSize(231, 173);
    Foto->hide();
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumSize(231, 173);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addStretch();
    panelLayout->addWidget(new QLabel(u"Foto"_s, panel), 0, Qt::AlignHCenter);
    panelLayout->addWidget(new QLabel(u"pacienta"_s, panel), 0, Qt::AlignHCenter);
    panelLayout->addStretch();
    NoFoto = panel;
    right->addWidget(Foto);
    right->addWidget(NoFoto);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOk = new QPushButton(u"OK"_s, this);
    BtnCancel = new QPushButton(u"Zrušit"_s, this);
    // OK becomes visible only through ShowChanged. Because it is the default button, Enter accepts
    // only after an edit.
    BtnOk->hide();
    BtnOk->setDefault(true);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    right->addStretch();
    right->addLayout(buttons);
    main->addLayout(right);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A reason missing from Priorities, for example -1 when nothing is selected, shows NoKind: an
    // empty type with no colour.
    connect(CBDuvody, &QComboBox::currentIndexChanged, this, [this] {
        if (Filling)
            return;
        const auto p = Priorities.find(SelectedReason());
        ShowKind(p == Priorities.end() ? int(TCandidate::NoKind) : p->second);
        ShowChanged();
    });
    connect(EPoznamka, &QLineEdit::textChanged, this, [this] {
        if (!Filling)
            ShowChanged();
    });
}

void TCandidateProperties::ShowKind(int kind) {
    LPriority->setText(KindName(kind));
    SetLabelBackground(LPriority, KindColour(kind));
}

void TCandidateProperties::ShowChanged() {
    BtnOk->show();
}

bool TCandidateProperties::IsChanged() const {
    // isHidden does not depend on whether the dialog itself is on screen, unlike isVisible.
    return !BtnOk->isHidden();
}

void TCandidateProperties::ShowCandidate(const QByteArray& record) {
    // A shorter record is ignored and every label keeps its text.
    if (record.size() < TCandidate::RecordSize)
        return;
    TCandidate c(nullptr, nullptr);
    c.ReadRecord(record.constData());
    LCislo->setText(QString::number(c.Number));
    LTimeComing->setText(ShortTime(c.Issued) + u"  jako  "_s + QString::number(c.FirstPosition) +
                         u"."_s);
    ShowKind(c.Kind);
    QString state = TCandidate::StateName(c.State);
    if (c.Position > 0)
        state += u"  jako  "_s + QString::number(c.Position) + u"."_s;
    LStatus->setText(state);
    // States 1 to 4 get the called-row colour; every other state gets none.
    SetLabelBackground(LStatus,
                       c.State >= 1 && c.State <= 4 ? TFrameFronta::CalledRowColour : QColor());
    LOpakovan->setText(c.CallCount > 0 ? QString::number(c.CallCount) + u" krát"_s : NoTime);
    // Only the fraction of Issued is kept. The first call's fraction minus it gives the wait
    // regardless of whole days, e.g. issued 10.50 and called 10.75 gives 0.25.
    const double issuedTime = c.Issued - std::floor(c.Issued);
    if (c.FirstCall > 0)
        LPoprve->setText(ShortTime(c.FirstCall) + u"  po  "_s +
                         ShortTime(c.FirstCall - std::floor(c.FirstCall) - issuedTime));
    if (c.LastCall > 0) {
        QString text = ShortTime(c.LastCall);
        // With a single call, FirstCall equals LastCall and no interval is added.
        if (c.LastCall != c.FirstCall)
            text += u"  po  "_s + ShortTime(c.LastCall - c.FirstCall);
        LNaposledy->setText(text);
    }
    if (c.DoneAt > 0)
        LOdbaven->setText(ShortTime(c.DoneAt) + u"  za  "_s + ShortTime(c.DoneAt - c.FirstCall));
    // Filling is set while the note is filled, so textChanged does not reveal OK.
    Filling = true;
    EPoznamka->setText(c.Note);
    Filling = false;
    // The photo replaces the placeholder only when the file exists and decodes. Otherwise the
    // placeholder stays.
    if (c.PhotoId > 0) {
        const QString file =
            AbsoluteFromProgram(u"Fotky/"_s + QString::number(c.PhotoId) + u".jpg"_s);
        if (QFile::exists(file)) {
            QImageReader reader(file);
            const QImage image = reader.read();
            if (!image.isNull()) {
                Foto->setPixmap(QPixmap::fromImage(image));
                NoFoto->hide();
                Foto->show();
            }
        }
    }
}

void TCandidateProperties::SetReasons(const std::map<int, TDuvod>& reasons, int selected) {
    Filling = true;
    CBDuvody->clear();
    Priorities.clear();
    // std::map iterates in ascending index order, so combo items are sorted by reason index.
    // Priorities is rebuilt from the same map.
    for (const auto& [index, duvod] : reasons) {
        CBDuvody->addItem(duvod.Name, index);
        Priorities[index] = duvod.Priority;
    }
    // findData returns -1 when selected is not among the reasons. That leaves no current item, and
    // SelectedReason then returns -1.
    CBDuvody->setCurrentIndex(CBDuvody->findData(selected));
    Filling = false;
}

int TCandidateProperties::SelectedReason() const {
    return CBDuvody->currentIndex() < 0 ? -1 : CBDuvody->currentData().toInt();
}

QString TCandidateProperties::NoteText() const {
    return EPoznamka->text();
}

// adjustSize runs first so frameGeometry holds the size needed for the content. The screen under
// the point is used, else the primary screen, else a fixed 1366x768 area. Each axis is clamped by
// KeepInside relative to that area's origin.
void TCandidateProperties::PlaceNear(const QPoint& at) {
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    const QSize size = frameGeometry().size();
    move(desk.left() + KeepInside(at.x() - desk.left(), size.width(), desk.width()),
         desk.top() + KeepInside(at.y() - desk.top(), size.height(), desk.height()));
}
