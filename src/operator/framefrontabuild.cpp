#include "operator/framefronta.h"

#include "engine/candidate.h"
#include "engine/stationmessage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The frame's controls, built top to bottom: the counts, the buttons, the candidate list, the
// closed notice and the bottom panel; the menus are built with their actions.

namespace {

constexpr int DesignedRows = 8;
// The designed widths of the columns (number, reason, arrival, call, state, cabin) for a font
// whose average character is 5 pixels wide.
constexpr int DesignedWidths[] = {35, 157, 39, 47, 92, 33};
constexpr int DesignedCharWidth = 5;

QLabel* BoldLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

QPushButton* PurpleButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    // Purple while it can be pressed; the style's own greyed text while it cannot.
    QPalette pal = button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::ButtonText, QColor(128, 0, 128));
    button->setPalette(pal);
    // Wide enough for "Otevřít dveře" and a three-digit number at any scaling.
    button->setMinimumWidth(
        qMax(110, button->fontMetrics().horizontalAdvance(u"Otevřít dveře"_s) + 24));
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    return button;
}

// Paints the rows of the candidate list: a coloured row keeps dark text on its colour, and when
// selected it turns into a deep shade of that colour with white text; other rows use the
// palette's selection. Every cell gets the grid's right and bottom line.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor row = index.data(Qt::BackgroundRole).value<QBrush>().color();
        if (index.data(Qt::BackgroundRole).isNull() || !row.isValid())
            return;
        option->palette.setColor(QPalette::Text, Qt::black);
        option->palette.setColor(QPalette::Highlight, TFrameFronta::SelectedRowColour(row));
        option->palette.setColor(QPalette::HighlightedText, Qt::white);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect r = option.rect;
        painter->save();
        painter->setPen(GridColour);
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The designed row: the font's height with room for the grid (see ListDesignHeight).
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width() + 1, qMax(size.height() + 1, option.fontMetrics.height() + 6)};
    }

private:
    static inline const QColor GridColour{192, 192, 192};
};

} // namespace

TFrameFronta::TFrameFronta(int mask, IFrameHost* host, QWidget* parent)
    : QWidget(parent), QueueMask(mask), Host(host) {
    setObjectName(u"FrameFronta"_s + QString::number(mask));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(BuildCounts());
    layout->addLayout(BuildButtons());
    layout->addWidget(BuildList());
    layout->addWidget(BuildClosedNotice());
    layout->addWidget(BuildBottomPanel());
    layout->addStretch();
    BuildMenus();
    PrepareActions();
    ApplyState();
}

QLayout* TFrameFronta::BuildCounts() {
    // Counts: served today, and the day's averages of serving and waiting.
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"Ošetřeno"_s, this));
    OsetrenoLb = BoldLabel(u"00"_s, Qt::blue, this);
    top->addWidget(OsetrenoLb);
    top->addWidget(new QLabel(u"pac."_s, this));
    auto* serveCaption = new QLabel(u"Průměr ošetření"_s, this);
    OsetreniLb = new QLabel(this);
    auto* serveUnit = new QLabel(u"hod"_s, this);
    auto* waitCaption = new QLabel(u"Průměr čekání"_s, this);
    CekaniLb = new QLabel(this);
    auto* waitUnit = new QLabel(u"hod"_s, this);
    for (QLabel* label : {serveCaption, OsetreniLb, serveUnit, waitCaption, CekaniLb, waitUnit})
        top->addWidget(label);
    top->addStretch();
    return top;
}

QLayout* TFrameFronta::BuildButtons() {
    // The buttons: evenly spread over two or three places.
    auto* buttons = new QHBoxLayout;
    DalsiKn = PurpleButton(u"Další ??"_s, this);
    OdmitnoutKn = PurpleButton(u"?? Nepřišel"_s, this);
    DoorPlace = new QWidget(this);
    auto* door = new QHBoxLayout(DoorPlace);
    door->setContentsMargins(0, 0, 0, 0);
    door->setSpacing(5);
    OtevritKn = PurpleButton(u"Otevřít dveře"_s, DoorPlace);
    StavDveriIm = new QLabel(DoorPlace);
    StavDveriLb = BoldLabel(QString(), QColor(128, 0, 128), DoorPlace);
    door->addStretch();
    door->addWidget(OtevritKn);
    door->addWidget(StavDveriIm);
    door->addWidget(StavDveriLb);
    door->addStretch();
    DoorPlace->setMinimumWidth(OtevritKn->minimumWidth());
    buttons->addStretch();
    buttons->addWidget(DalsiKn);
    buttons->addStretch();
    buttons->addWidget(OdmitnoutKn);
    buttons->addStretch();
    buttons->addWidget(DoorPlace);
    buttons->addStretch();
    StavDveriIm->hide();
    StavDveriLb->hide();
    DoorPlace->hide();
    connect(DalsiKn, &QPushButton::clicked, this,
            [this] { Host->PassCommand(StationMessage::CallNext(QueueMask)); });
    connect(OdmitnoutKn, &QPushButton::clicked, this,
            [this] { Host->PassCommand(StationMessage::NotCome(QueueMask)); });
    connect(OtevritKn, &QPushButton::clicked, this,
            [this] { Host->PassCommand(StationMessage::OpenDoor(QueueMask)); });
    WaitTimer = new QTimer(this);
    WaitTimer->setInterval(1000);
    connect(WaitTimer, &QTimer::timeout, this, &TFrameFronta::RefreshWait);
    return buttons;
}

QWidget* TFrameFronta::BuildList() {
    Fronta = new QTreeWidget(this);
    Fronta->setRootIsDecorated(false);
    Fronta->setUniformRowHeights(true);
    Fronta->setSelectionMode(QAbstractItemView::SingleSelection);
    Fronta->setSelectionBehavior(QAbstractItemView::SelectRows);
    Fronta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Fronta->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    Fronta->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Fronta->setContextMenuPolicy(Qt::CustomContextMenu);
    Fronta->setItemDelegate(new TRowDelegate(Fronta));
    Fronta->setHeaderLabels({u"Číslo"_s, u"Důvod"_s, u"Vstup"_s, u"Vyzván"_s, u"Stav"_s});
    Fronta->header()->setStretchLastSection(false);
    Fronta->header()->setSectionsMovable(false);
    SizeColumns();
    Fronta->viewport()->installEventFilter(this);
    return Fronta;
}

void TFrameFronta::SizeColumns() {
    // Every column is as wide as designed, or as its widest possible text needs in this font, so
    // that no number, time or state is cut; the reason column grows with the font.
    const QFontMetrics itemMetrics(Fronta->font());
    const QFontMetrics headerMetrics(Fronta->header()->font());
    const int padding = itemMetrics.horizontalAdvance(u'0') * 2 + 6;
    auto widest = [&](const QStringList& samples) {
        int w = 0;
        for (const QString& t : samples)
            w = qMax(w, itemMetrics.horizontalAdvance(t));
        return w + padding;
    };
    QStringList states;
    for (int state = TCandidate::Waiting; state <= TCandidate::Done; ++state)
        states << TCandidate::StateName(state);
    const int needed[] = {widest({u"999"_s}),
                          DesignedWidths[ColReason] *
                              qMax(DesignedCharWidth, itemMetrics.averageCharWidth()) /
                              DesignedCharWidth,
                          widest({u"00:00"_s, u"- - -"_s}),
                          widest({u"00:00"_s, u"- - -"_s}),
                          widest(states),
                          widest({u"99"_s})};
    for (int c = 0; c < 6; ++c)
        Widths[c] = qMax(DesignedWidths[c], needed[c]);
    for (int c = 0; c < 5; ++c) {
        Widths[c] =
            qMax(Widths[c], headerMetrics.horizontalAdvance(Fronta->headerItem()->text(c)) + 12);
        Fronta->setColumnWidth(c, Widths[c]);
    }
    Widths[ColCabin] = qMax(Widths[ColCabin], headerMetrics.horizontalAdvance(u"Kab"_s) + 12);
    ScrollBarWidth = Fronta->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Fronta);
    const int rowHeight = Fronta->fontMetrics().height() + 6;
    ListDesignHeight =
        Fronta->header()->sizeHint().height() + DesignedRows * rowHeight + 2 * Fronta->frameWidth();
    Fronta->setFixedHeight(ListDesignHeight);
    // Room for the scroll bar is kept; while the list does not scroll the state column takes it.
    Fronta->setMinimumWidth(Widths[ColNumber] + Widths[ColReason] + Widths[ColIssued] +
                            Widths[ColCalled] + Widths[ColState] + ScrollBarWidth +
                            2 * Fronta->frameWidth());
}

QWidget* TFrameFronta::BuildClosedNotice() {
    QueueClosed = new QLabel(this);
    QFont font = QueueClosed->font();
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(32);
    QueueClosed->setFont(font);
    QPalette pal = QueueClosed->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    QueueClosed->setPalette(pal);
    QueueClosed->hide();
    return QueueClosed;
}

QWidget* TFrameFronta::BuildBottomPanel() {
    PanelDole = new QWidget(this);
    auto* bottom = new QHBoxLayout(PanelDole);
    bottom->setContentsMargins(0, 3, 0, 0);
    bottom->addWidget(new QLabel(u"Čeká"_s, PanelDole));
    CekaLb = BoldLabel(u"00"_s, Qt::blue, PanelDole);
    bottom->addWidget(CekaLb);
    bottom->addWidget(new QLabel(u"pac."_s, PanelDole));
    auto* restCaption = new QLabel(u"Zbývá ještě"_s, PanelDole);
    ZbyvaLb = new QLabel(PanelDole);
    auto* restUnit = new QLabel(u"hod"_s, PanelDole);
    auto* endCaption = new QLabel(u"Konec v"_s, PanelDole);
    KonecLb = new QLabel(PanelDole);
    auto* endUnit = new QLabel(u"hod"_s, PanelDole);
    for (QLabel* hidden : {restCaption, ZbyvaLb, restUnit, endCaption, KonecLb, endUnit}) {
        bottom->addWidget(hidden);
        hidden->hide();
    }
    bottom->addStretch();
    return PanelDole;
}
