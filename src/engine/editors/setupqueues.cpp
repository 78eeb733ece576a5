/*
 * Builds the editor page of the queues node: a slider for how long a call invites the candidate,
 * with a label showing that length, a spin box for the days of history, and a button that empties
 * every queue. LoadValues turns the stored ticks into a slider position, and SaveValues turns the
 * position back into ticks. SaveValues writes both values in one batch, and when the batch reports
 * success and a node is attached, the node loads the key again. The empty button does anything
 * only when the page's Node is a TQueuesNode and the user confirms.
 */
#include "engine/editors/setupqueues.h"

#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/userprompt.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSetupQueues::TSetupQueues(QWidget* parent) : TSetupFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    Invitation = new QSlider(Qt::Horizontal, this);
    Invitation->setObjectName(u"Invitation"_s);
    // Nine positions: 0 stands for 5 s, and each further position adds half a minute, up to 8,
    // which is 4 min.
    Invitation->setRange(0, 8);
    Invitation->setPageStep(1);
    Invitation->setTickPosition(QSlider::TicksBelow);
    Invitation->setTickInterval(1);
    Invitation->setMinimumWidth(200);
    LInvitation = new QLabel(this);
    LInvitation->setObjectName(u"LInvitation"_s);
    // Room for the longest text, so the slider does not move while it is dragged.
    LInvitation->setMinimumWidth(LInvitation->fontMetrics().horizontalAdvance(u"0,5 min"_s) + 8);
    grid->addWidget(new QLabel(u"Doba pozvání"_s, this), 0, 0);
    grid->addWidget(Invitation, 0, 1);
    grid->addWidget(LInvitation, 0, 2);
    HistoryDays = new QSpinBox(this);
    HistoryDays->setObjectName(u"HistoryDays"_s);
    HistoryDays->setRange(1, 3660);
    HistoryDays->setValue(TQueuesNode::DefaultHistoryDays);
    grid->addWidget(new QLabel(u"Uchovat dní"_s, this), 1, 0);
    grid->addWidget(HistoryDays, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    EmptyButton = new QPushButton(u"Vyprázdni fronty"_s, this);
    EmptyButton->setObjectName(u"EmptyButton"_s);
    auto* row = new QHBoxLayout;
    row->addWidget(EmptyButton);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    // The label follows every move of the slider, including the move made by setValue below.
    connect(Invitation, &QSlider::valueChanged, this,
            [this](int p) { LInvitation->setText(InvitationText(p)); });
    connect(EmptyButton, &QPushButton::clicked, this, &TSetupQueues::EmptyClick);
    // The default position is 2, which stores 600 ticks and shows "1 min".
    Invitation->setValue(2);
    // Set directly as well, because valueChanged fires only on a real change.
    LInvitation->setText(InvitationText(Invitation->value()));
}

int TSetupQueues::InvitationTicks(int position) {
    // For example, position 0 gives 50 ticks and position 3 gives 900.
    return position <= 0 ? 50 : position * 300;
}

int TSetupQueues::InvitationPosition(int ticks) {
    // Integer division rounds down and the result is capped at 8. For example, 1000 ticks give 3,
    // 9000 give 8, and anything up to 50 gives 0.
    return ticks > 50 ? std::min(ticks / 300, 8) : 0;
}

QString TSetupQueues::InvitationText(int position) {
    // For example, position 7 makes tenths "35", which shows as "3,5 min". Position 1 is handled
    // separately because "5" has only one digit.
    if (position <= 0)
        return u"5 s"_s;
    if (position == 1)
        return u"0,5 min"_s;
    if (position % 2 == 0)
        return QString::number(position / 2) + u" min"_s;
    const QString tenths = QString::number(position * 5);
    return tenths.left(1) + u',' + tenths.mid(1, 1) + u" min"_s;
}

void TSetupQueues::LoadValues(TRegistry& key) {
    // Without a stored value, the slider keeps its current position.
    if (key.ValueExists(u"Invitation"_s))
        Invitation->setValue(InvitationPosition(key.ReadInteger(u"Invitation"_s)));
    // Without a stored value, the node's default is used. The spin box clamps anything outside
    // 1-3660.
    HistoryDays->setValue(key.ReadInteger(u"HistoryDays"_s, TQueuesNode::DefaultHistoryDays));
}

void TSetupQueues::SaveValues(TRegistry& key) {
    if (WriteInBatch(key,
                     [&] {
                         key.WriteInteger(u"Invitation"_s, InvitationTicks(Invitation->value()));
                         key.WriteInteger(u"HistoryDays"_s, HistoryDays->value());
                     }) &&
        Node)
        Node->Load(key);
}

void TSetupQueues::EmptyClick() {
    // For any other kind of node the cast gives null and the click does nothing.
    auto* queues = dynamic_cast<TQueuesNode*>(Node);
    if (!queues || !Prompt().Confirm(u"Chcete vyprázdnit všechny fronty?"_s))
        return;
    for (TQueueNode* queue : queues->Queues())
        queue->EmptyQueue();
}
