#include "operator/framefronta.h"

#include "engine/candidate.h"
#include "engine/datetime.h"
#include "engine/helpers.h"
#include "engine/stationmessage.h"
#include "engine/userprompt.h"
#include "operator/candidateproperties.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <cstdlib>

using namespace Qt::StringLiterals;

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

QString MinutesText(int minutes) {
    return ShortTime(minutes / 1440.0);
}

void SetBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

QColor NormalColour() {
    return QApplication::palette().color(QPalette::Button);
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

QColor TFrameFronta::SelectedRowColour(const QColor& row) {
    return QColor::fromHsv(row.hsvHue(), qMax(row.hsvSaturation(), 150), 150);
}

TFrameFronta::TFrameFronta(int mask, IFrameHost* host, QWidget* parent)
    : QWidget(parent), QueueMask(mask), Host(host) {
    setObjectName(u"FrameFronta"_s + QString::number(mask));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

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
    layout->addLayout(top);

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
    layout->addLayout(buttons);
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

    // The candidate list.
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
    Fronta->viewport()->installEventFilter(this);
    layout->addWidget(Fronta);

    QueueClosed = new QLabel(this);
    {
        QFont font = QueueClosed->font();
        font.setBold(true);
        font.setItalic(true);
        font.setPixelSize(32);
        QueueClosed->setFont(font);
        QPalette pal = QueueClosed->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        QueueClosed->setPalette(pal);
    }
    QueueClosed->hide();
    layout->addWidget(QueueClosed);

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
    layout->addWidget(PanelDole);
    layout->addStretch();

    // Menus.
    PopupMenuForCandidate = new QMenu(this);
    MenuItemNewCandidate = PopupMenuForCandidate->addMenu(u"Vložit nového čekatele k"_s);
    ActionForwardCandidate = PopupMenuForCandidate->addAction(u"Upřednostnit"_s);
    ActionBackwardsCandidate = PopupMenuForCandidate->addAction(u"Dát na konec"_s);
    MenuItemWaitAgain = PopupMenuForCandidate->addMenu(u"Vrátit zpět do lobrany"_s);
    const char* waits[] = {"na   5 min.", "na 10 min.", "na 15 min.",
                           "na 20 min.",  "na 30 min.", "na   1 hod."};
    for (int i = 0; i < 6; ++i) {
        WaitAgainCaptions[i] = QString::fromUtf8(waits[i]);
        MenuItemWaitAgain->addAction(WaitAgainCaptions[i]);
    }
    ActionDeleteCandidate = PopupMenuForCandidate->addAction(u"Smazat"_s);
    ActionAlreadyDoneCandidate = PopupMenuForCandidate->addAction(u"Je již hotov"_s);
    MenuItemChangeQueue = PopupMenuForCandidate->addAction(u"Přesunout do jiné fronty"_s);
    MenuChangeQueue = new QMenu(this);
    ActionPropertiesCandidate = PopupMenuForCandidate->addAction(u"Podrobnosti"_s);
    PopupMenuForCandidate->addSeparator();
    ActionOpenQueue = new QAction(u"Otevřít frontu"_s, this);
    ActionCloseQueue = new QAction(u"Zavřít frontu"_s, this);
    PopupMenuForCandidate->addAction(ActionOpenQueue);
    PopupMenuForCandidate->addAction(ActionCloseQueue);
    PopupMenuForQueue = new QMenu(this);
    PopupMenuForQueue->addAction(ActionOpenQueue);
    PopupMenuForQueue->addAction(ActionCloseQueue);
    ActionOpenQueue->setEnabled(false);

    connect(ActionForwardCandidate, &QAction::triggered, this,
            [this] { SendForSelected(&StationMessage::MoveForward); });
    connect(ActionBackwardsCandidate, &QAction::triggered, this,
            [this] { SendForSelected(&StationMessage::MoveToEnd); });
    connect(ActionAlreadyDoneCandidate, &QAction::triggered, this,
            [this] { SendForSelected(&StationMessage::MarkDone); });
    connect(ActionDeleteCandidate, &QAction::triggered, this, [this] {
        const int row = SelectedRow();
        if (row < 0 || row >= Rows.size())
            return;
        // The candidate is taken before asking: a broadcast may refill the list meanwhile.
        const int number = Rows[row].Number;
        if (TUserPrompt::Confirm(u"Chcete smazat "_s + QString::number(number) + u"?"_s))
            SendCommand(StationMessage::DeleteCandidate(QueueMask, number));
    });
    connect(MenuItemChangeQueue, &QAction::triggered, this, [this] {
        // With two queues the item itself moves to the other one.
        if (!MenuItemChangeQueue->menu())
            MoveSelected(MenuItemChangeQueue->data().toInt());
    });
    connect(ActionPropertiesCandidate, &QAction::triggered, this, &TFrameFronta::ShowProperties);
    connect(ActionOpenQueue, &QAction::triggered, this,
            [this] { SendCommand(StationMessage::SetQueueOpen(QueueMask, true)); });
    connect(ActionCloseQueue, &QAction::triggered, this,
            [this] { SendCommand(StationMessage::SetQueueOpen(QueueMask, false)); });

    connect(Fronta, &QTreeWidget::itemSelectionChanged, this, &TFrameFronta::PrepareActions);
    connect(Fronta, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PrepareActions();
        PopupMenuForCandidate->popup(Fronta->viewport()->mapToGlobal(pos));
    });
    connect(Fronta, &QTreeWidget::itemDoubleClicked, this, [this] { ShowProperties(); });

    PrepareActions();
    ApplyState();
}

TFrameFronta::~TFrameFronta() = default;

QString TFrameFronta::WithNumber(const QString& caption, int value) {
    static const QRegularExpression run(u"[0-9?]+"_s);
    const QString number = QString::number(std::abs(value));
    const QRegularExpressionMatch m = run.match(caption);
    if (!m.hasMatch())
        return caption + number;
    return caption.left(m.capturedStart()) + number + caption.mid(m.capturedEnd());
}

void TFrameFronta::ReceiveText(const QByteArray& text) {
    const QList<StationMessage::TStateMessage> messages = StationMessage::ReadStateMessages(text);
    // The kinds in their order, each as often as it occurs.
    for (const auto& m : messages)
        if (m.Letter == 'M')
            ApplyState();
    for (const auto& m : messages)
        if (m.Letter == 'T')
            ReadReason(m.Id, m.Value, m.Text);
    for (const auto& m : messages)
        if (m.Letter == 'F') {
            QueueNames[m.Id] = m.Text;
            if (m.Id == QueueMask)
                Host->FrameNameChanged(this, m.Text);
        }
    for (const auto& m : messages)
        if (m.Letter == 'K' && m.Id == QueueMask) {
            ReadQueueState(m.Body);
            // A state without the wait after it (a server that does not tell it): no reason.
            ReadCallWait({});
        } else if (m.Letter == 'J' && m.Id == QueueMask) {
            ReadCallWait(m.Body);
        }
    // A list without its closing marker leaves the rows as they are: the next broadcast brings
    // the whole list again.
    const StationMessage::TCandidateList list =
        StationMessage::FindCandidateList(messages, QueueMask);
    if (list.Present)
        FillList(list.Records);
    for (const auto& m : messages)
        if (m.Letter == 'U' && m.Id == QueueMask) {
            NoTicket = m.Numbers;
            ShowTicketMarks();
        }
}

void TFrameFronta::ShowTicketMarks() {
    for (int i = 0; i < Fronta->topLevelItemCount() && i < Rows.size(); ++i) {
        QTreeWidgetItem* item = Fronta->topLevelItem(i);
        const QString reason = item->data(ColReason, Qt::UserRole).toString();
        const bool marked = NoTicket.contains(Rows[i].Number);
        item->setText(ColReason, !marked            ? reason
                                 : reason.isEmpty() ? TicketMarkText()
                                                    : reason + u"/"_s + TicketMarkText());
        item->setForeground(ColReason, marked ? QColor(200, 0, 0) : item->foreground(ColNumber));
        item->setToolTip(ColReason, marked ? u"Lístek se nevytiskl: zeptejte se na pacienta s "
                                             u"tímto číslem"_s
                                           : QString());
    }
}

void TFrameFronta::ReadReason(int key, quint8 priority, const QString& name) {
    const bool wasEmpty = Duvody.find(key) == Duvody.end();
    TDuvod& duvod = Duvody[key];
    duvod.Index = key;
    duvod.Priority = priority;
    duvod.Name = name;
    if (wasEmpty && priority != 0) {
        QAction* item = MenuItemNewCandidate->addAction(name);
        item->setData(key);
        connect(item, &QAction::triggered, this,
                [this, key] { SendCommand(StationMessage::ManualEntry(key - 1)); });
    }
}

void TFrameFronta::ReadQueueState(const QByteArray& body) {
    if (body.size() < StationMessage::QueueStateSize)
        return;
    const StationMessage::TQueueState s = StationMessage::ReadQueueState(body.constData());
    OsetrenoLb->setText(QString::number(s.ServedCount));
    CekaniLb->setText(MinutesText(s.AverageWait));
    OsetreniLb->setText(MinutesText(s.AverageServe));
    CekaLb->setText(QString::number(s.ActiveCount));
    ZbyvaLb->setText(MinutesText(s.Remaining));
    KonecLb->setText(ShortTime(TClock::Now().addSecs(qint64(s.Remaining) * 60)));
    NotCameValue = s.CalledNumber;
    NextValue = s.NextNumber;
    LockState = s.LockState;
    DoorState = s.DoorState;
    const bool open = s.Open != 0;
    SetCabinsMode(s.Rooms);
    if (open != IsQueueOpen) {
        IsQueueOpen = open;
        ApplyState();
    }
    SetNumberButton(OdmitnoutKn, NotCameValue);
    SetNumberButton(DalsiKn, NextValue);
    LayOutDoor();
}

void TFrameFronta::SetNumberButton(QPushButton* button, int value) {
    if (value == 0 || !Host->IsOpened()) {
        button->hide();
        return;
    }
    button->setText(WithNumber(button->text(), value));
    button->show();
    button->setEnabled(value > 0);
}

void TFrameFronta::LayOutDoor() {
    if (LockState == 0) {
        DoorPlace->hide();
        return;
    }
    DoorPlace->show();
    QStyle* st = style();
    const int size = OtevritKn->sizeHint().height();
    if (DoorState == 2) {
        OtevritKn->hide();
        StavDveriIm->setPixmap(st->standardIcon(QStyle::SP_DirOpenIcon).pixmap(size, size));
        StavDveriLb->setText(u"Dveře otevřeny"_s);
        StavDveriIm->show();
        StavDveriLb->show();
    } else if (LockState == 1) {
        OtevritKn->show();
        StavDveriIm->hide();
        StavDveriLb->hide();
    } else {
        OtevritKn->hide();
        StavDveriIm->setPixmap(st->standardIcon(QStyle::SP_DialogApplyButton).pixmap(size, size));
        StavDveriLb->setText(u"Zámek odemčen"_s);
        StavDveriIm->show();
        StavDveriLb->show();
    }
}

void TFrameFronta::FillList(const QList<QByteArray>& records) {
    Rows.clear();
    Fronta->setUpdatesEnabled(false);
    Fronta->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(records.size());
    TCandidate c(nullptr, nullptr);
    int chosen = -1;
    for (const QByteArray& record : records) {
        if (record.size() < TCandidate::RecordSize)
            continue;
        c.ReadRecord(record.constData());
        TRow row;
        row.Record = record;
        row.Number = c.Number;
        row.State = c.State;
        row.Kind = c.Kind;
        row.Reason = c.Reason;
        row.Note = c.Note;
        auto* item = new QTreeWidgetItem;
        item->setText(ColNumber, QString::number(c.Number));
        const auto reason = Duvody.find(c.Reason);
        QString reasonText = reason == Duvody.end() ? QString() : reason->second.Name;
        if (!c.Note.isEmpty())
            reasonText += u"/"_s + c.Note;
        item->setText(ColReason, reasonText);
        item->setData(ColReason, Qt::UserRole, reasonText);
        item->setText(ColIssued, ShortTime(c.Issued));
        item->setText(ColCalled,
                      c.CallCount == 0 ? u"- - -"_s : QString::number(c.CallCount) + u" krát"_s);
        item->setText(ColState, TCandidate::StateName(c.State));
        QColor background;
        if (TCandidate::IsFinishedState(c.State)) {
            for (int col = 0; col <= ColCabin; ++col)
                item->setForeground(col, FinishedTextColour);
        } else if (c.State >= 1 && c.State <= 4) {
            background = CalledRowColour;
        } else if (c.Kind == 2) {
            background = ReservedRowColour;
        } else if (c.Kind == 3) {
            background = UrgentRowColour;
        }
        if (background.isValid())
            for (int col = 0; col <= ColCabin; ++col)
                item->setBackground(col, background);
        const int index = int(items.size());
        if (c.State == 2 || c.State == 3 || c.State == 4)
            chosen = index;
        else if (chosen < 0 && (TCandidate::IsWaitingState(c.State) || c.State == 1))
            chosen = index;
        items.append(item);
        Rows.append(row);
    }
    Fronta->addTopLevelItems(items);
    // A number no longer in the list has left with its candidate; its mark goes too.
    NoTicket.removeIf([this](int number) {
        return std::none_of(Rows.cbegin(), Rows.cend(),
                            [number](const TRow& r) { return r.Number == number; });
    });
    ShowTicketMarks();
    Fronta->setUpdatesEnabled(true);
    AdjustStateWidth();
    if (chosen > 2) {
        Fronta->doItemsLayout();
        Fronta->verticalScrollBar()->setValue(chosen - 2);
    }
    PrepareActions();
    RefreshWait();
}

int TFrameFronta::VisibleRows() const {
    const int rowHeight = Fronta->topLevelItemCount() > 0
                              ? qMax(1, Fronta->visualItemRect(Fronta->topLevelItem(0)).height())
                              : Fronta->fontMetrics().height() + 6;
    const int viewport =
        Fronta->height() - Fronta->header()->sizeHint().height() - 2 * Fronta->frameWidth();
    return qMax(1, viewport / rowHeight);
}

void TFrameFronta::AdjustStateWidth() {
    const bool scrolls = Fronta->topLevelItemCount() > VisibleRows();
    const int state = scrolls ? Widths[ColState] : Widths[ColState] + ScrollBarWidth;
    // A row that says why "Další" waits takes its room from the reason column.
    const int reason = CabinsMode == 2
                           ? Widths[ColReason]
                           : qMax(Widths[ColCabin], Widths[ColReason] - Widths[ColCabin]);
    const int extra = qBound(0, WaitTextWidth - state, qMax(0, reason - Widths[ColNumber]));
    Fronta->setColumnWidth(ColState, state + extra);
    Fronta->setColumnWidth(ColReason, reason - extra);
}

void TFrameFronta::SetDetailed(bool detailed) {
    if (detailed == IsDetailed)
        return;
    IsDetailed = detailed;
    ApplyState();
}

void TFrameFronta::SetCabinsMode(int mode) {
    if (mode == CabinsMode)
        return;
    CabinsMode = mode;
    ApplyState();
}

int TFrameFronta::ListHeightDelta() const {
    return IsDetailed ? ListDesignHeight : -ListDesignHeight;
}

QColor TFrameFronta::BackgroundColour() const {
    if (!Host->IsOpened())
        return ClosedRoomColour;
    if (!IsQueueOpen)
        return ClosedQueueColour;
    return NormalColour();
}

void TFrameFronta::ApplyState() {
    Host->FrameLookChanged(this);
    Fronta->setVisible(IsDetailed);
    if (CabinsMode == 2) {
        Fronta->setColumnCount(5);
        Fronta->setColumnWidth(ColReason, Widths[ColReason]);
    } else {
        if (Fronta->columnCount() < 6) {
            Fronta->setColumnCount(6);
            Fronta->headerItem()->setText(ColCabin, u"Kab"_s);
            Fronta->setColumnWidth(ColCabin, Widths[ColCabin]);
        }
        // The cabin column takes its room from the reason column.
        Fronta->setColumnWidth(ColReason,
                               qMax(Widths[ColCabin], Widths[ColReason] - Widths[ColCabin]));
    }
    const bool opened = Host->IsOpened();
    if (!IsDetailed || (IsQueueOpen && opened)) {
        QueueClosed->hide();
        Fronta->setFixedHeight(ListDesignHeight);
    } else {
        QueueClosed->setText(opened ? u"   Fronta je uzavřena"_s : u"  Lobrana je uzavřena"_s);
        QueueClosed->show();
        Fronta->setFixedHeight(qMax(Fronta->header()->sizeHint().height() + 8,
                                    ListDesignHeight - QueueClosed->sizeHint().height()));
    }
    const QColor colour = BackgroundColour();
    SetBackground(this, colour);
    SetBackground(PanelDole, colour);
    SetBackground(QueueClosed, colour);
    if (!opened) {
        ActionCloseQueue->setEnabled(false);
        ActionOpenQueue->setEnabled(false);
    } else {
        ActionCloseQueue->setEnabled(IsQueueOpen);
        ActionOpenQueue->setEnabled(!IsQueueOpen);
    }
    // The number buttons follow the waiting room at once.
    SetNumberButton(OdmitnoutKn, NotCameValue);
    SetNumberButton(DalsiKn, NextValue);
    AdjustStateWidth();
}

void TFrameFronta::SetMoveTargets(const QList<TMoveTarget>& targets) {
    MoveTargets = targets;
    MenuChangeQueue->clear();
    MenuItemChangeQueue->setMenu(nullptr);
    PopupMenuForCandidate->removeAction(MenuItemChangeQueue);
    if (targets.size() < 2)
        return;
    PopupMenuForCandidate->insertAction(ActionPropertiesCandidate, MenuItemChangeQueue);
    if (targets.size() == 2) {
        const TMoveTarget& other = targets[0].Mask == QueueMask ? targets[1] : targets[0];
        MenuItemChangeQueue->setText(u"Přesunout do fronty: "_s + other.Name);
        MenuItemChangeQueue->setData(other.Mask);
        return;
    }
    MenuItemChangeQueue->setText(u"Přesunout do jiné fronty"_s);
    for (const TMoveTarget& target : targets) {
        QAction* item = MenuChangeQueue->addAction(target.Name);
        item->setData(target.Mask);
        item->setEnabled(target.Mask != QueueMask);
        const int mask = target.Mask;
        connect(item, &QAction::triggered, this, [this, mask] { MoveSelected(mask); });
    }
    MenuItemChangeQueue->setMenu(MenuChangeQueue);
}

QByteArray TFrameFronta::RowRecord(int row) const {
    return row >= 0 && row < Rows.size() ? Rows[row].Record : QByteArray();
}

int TFrameFronta::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = Fronta->selectedItems();
    if (selected.isEmpty())
        return -1;
    return Fronta->indexOfTopLevelItem(selected.first());
}

void TFrameFronta::SelectRow(int row) {
    if (row < 0 || row >= Fronta->topLevelItemCount()) {
        Fronta->clearSelection();
        return;
    }
    Fronta->setCurrentItem(Fronta->topLevelItem(row));
    Fronta->topLevelItem(row)->setSelected(true);
}

void TFrameFronta::PrepareActions() {
    const int row = SelectedRow();
    const bool any = row >= 0 && row < Rows.size();
    ActionDeleteCandidate->setEnabled(any);
    ActionPropertiesCandidate->setEnabled(any);
    MenuItemWaitAgain->setEnabled(false);
    MenuItemWaitAgain->menuAction()->setEnabled(false);
    if (!any) {
        ActionForwardCandidate->setEnabled(false);
        ActionBackwardsCandidate->setEnabled(false);
        ActionAlreadyDoneCandidate->setEnabled(false);
        MenuItemChangeQueue->setEnabled(false);
        return;
    }
    const TRow& r = Rows[row];
    ActionForwardCandidate->setEnabled(TCandidate::IsWaitingState(r.State) && r.Kind < 3);
    ActionBackwardsCandidate->setEnabled(row != Rows.size() - 1);
    ActionAlreadyDoneCandidate->setEnabled(!TCandidate::IsFinishedState(r.State));
    MenuItemChangeQueue->setEnabled(Host->QueueCount() >= 2);
    const bool inLine = TCandidate::IsWaitingState(r.State) || r.State == 1;
    MenuItemWaitAgain->setTitle(inLine ? u"Posunout v lobraně zpět"_s
                                       : u"Vrátit zpět do lobrany"_s);
    const QList<QAction*> subItems = MenuItemWaitAgain->actions();
    for (int i = 0; i < subItems.size() && i < 6; ++i) {
        QString caption = WaitAgainCaptions[i];
        if (inLine)
            caption.replace(0, 2, u"o"_s);
        subItems[i]->setText(caption);
    }
}

void TFrameFronta::SendCommand(const QByteArray& text) {
    Host->PassCommand(text);
    Fronta->clearSelection();
    PrepareActions();
}

void TFrameFronta::SendForSelected(QByteArray (*build)(int, int)) {
    const int row = SelectedRow();
    if (row < 0 || row >= Rows.size())
        return;
    SendCommand(build(QueueMask, Rows[row].Number));
}

void TFrameFronta::MoveSelected(int targetMask) {
    const int row = SelectedRow();
    if (row < 0 || row >= Rows.size() || targetMask <= 0)
        return;
    SendCommand(StationMessage::MoveToQueue(QueueMask, Rows[row].Number, targetMask));
}

void TFrameFronta::ShowProperties() {
    const int row = SelectedRow();
    if (row < 0 || row >= Rows.size()) {
        Fronta->clearFocus();
        return;
    }
    const TRow r = Rows[row];
    TCandidateProperties dialog(this);
    dialog.ShowCandidate(r.Record);
    dialog.SetReasons(Duvody, r.Reason);
    QRect rect = Fronta->visualItemRect(Fronta->topLevelItem(row));
    const QPoint at = Fronta->viewport()->mapToGlobal(rect.topLeft()) + QPoint(50, 5);
    dialog.PlaceNear(at);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int reason = dialog.SelectedReason();
    if (reason >= 0 && reason != r.Reason)
        Host->PassCommand(StationMessage::SetReason(QueueMask, r.Number, quint8(reason)));
    if (dialog.NoteText() != r.Note)
        Host->PassCommand(StationMessage::SetNote(QueueMask, r.Number, dialog.NoteText()));
    Fronta->clearSelection();
    PrepareActions();
}

void TFrameFronta::SetButtonHints(const QString& next, const QString& notCame,
                                  const QString& open) {
    NextHint = next;
    DalsiKn->setToolTip(next);
    OdmitnoutKn->setToolTip(notCame);
    OtevritKn->setToolTip(open);
    RefreshWait();
}

void TFrameFronta::ReadCallWait(const QByteArray& body) {
    Wait = body.size() >= StationMessage::CallWaitSize
               ? StationMessage::ReadCallWait(body.constData())
               : StationMessage::TCallWait{};
    WaitSince = TClock::Now();
    if (Wait.Kind != StationMessage::TCallWait::None)
        WaitTimer->start();
    RefreshWait();
}

QString TFrameFronta::WaitText() const {
    using StationMessage::TCallWait;
    // Only while "Další" really waits for the candidate it shows.
    if (Wait.Kind == TCallWait::None || NextValue >= 0)
        return {};
    QString text;
    switch (Wait.Kind) {
    case TCallWait::Calling:
        text = u"Probíhá výzva"_s;
        break;
    case TCallWait::Door:
        text = u"Čeká na dveře"_s;
        break;
    case TCallWait::Display: {
        // The name from the queue list this frame saw, else from the window's queue menu.
        const auto known = QueueNames.find(Wait.Other);
        QString name = known != QueueNames.end() ? known->second : QString();
        for (const TMoveTarget& t : MoveTargets)
            if (name.isEmpty() && t.Mask == Wait.Other)
                name = t.Name;
        text = u"Čeká na volný displej"_s;
        if (!name.isEmpty())
            text += u" ("_s + name + u")"_s;
        break;
    }
    default:
        return {};
    }
    const qint64 passed = WaitSince.isValid() ? WaitSince.secsTo(TClock::Now()) : 0;
    const qint64 left = Wait.Seconds - qMax<qint64>(0, passed);
    if (left > 0)
        text += u" – "_s + QString::number(left) + u" s"_s;
    return text;
}

void TFrameFronta::RefreshWait() {
    const QString text = WaitText();
    if (text.isEmpty())
        WaitTimer->stop();
    DalsiKn->setToolTip(text.isEmpty() ? NextHint
                                       : (NextHint.isEmpty() ? QString() : NextHint + u"\n"_s) +
                                             u"Další čeká: "_s + text);
    // The row of the candidate that "Další" stands for says it in place of its state.
    const int number = -NextValue;
    const QFontMetrics metrics(Fronta->font());
    WaitTextWidth = 0;
    for (int i = 0; i < Fronta->topLevelItemCount() && i < Rows.size(); ++i) {
        QTreeWidgetItem* item = Fronta->topLevelItem(i);
        const bool waiting =
            !text.isEmpty() && Rows[i].Number == number &&
            (Rows[i].State == TCandidate::Chosen || Rows[i].State == TCandidate::Calling);
        const QString state = TCandidate::StateName(Rows[i].State);
        item->setText(ColState, waiting ? text : state);
        item->setToolTip(ColState, waiting ? state + u": "_s + text : QString());
        if (waiting)
            WaitTextWidth =
                metrics.horizontalAdvance(text) + metrics.horizontalAdvance(u'0') * 2 + 6;
    }
    AdjustStateWidth();
}

void TFrameFronta::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenuForQueue->popup(event->globalPos());
}

bool TFrameFronta::eventFilter(QObject* watched, QEvent* event) {
    // A press in the list while no row is selected only takes the focus off it.
    if (watched == Fronta->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (SelectedRow() < 0 && !Fronta->itemAt(mouse->position().toPoint()))
            Fronta->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}
