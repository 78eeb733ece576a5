/*
 * Builds the status page of a link: the name editor of TSetupName beside a column of labels for
 * the connection state, the sent and received counts, the last error, the version and the rows.
 * ShowStatus fills them from the page's TLinkNode at each load and again whenever TLinkViews
 * reports a change to that same node.
 */
#include "engine/editors/setupcommunicationstatus.h"

#include "engine/linknode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSetupCommunicationStatus::TSetupCommunicationStatus(QWidget* parent) : TSetupName(parent) {
    auto* columns = new QHBoxLayout(Body);
    columns->setContentsMargins(0, 0, 0, 0);
    Controls = new QVBoxLayout;
    StatusColumn = new QVBoxLayout;
    columns->addLayout(Controls);
    columns->addSpacing(12);
    columns->addLayout(StatusColumn, 1);

    // Each label is appended to the status column in call order, which fixes the order shown.
    auto label = [this](const QString& name) {
        auto* l = new QLabel(Body);
        l->setObjectName(name);
        StatusColumn->addWidget(l);
        return l;
    };
    Connect = label(u"Connect"_s);
    QFont bold = Connect->font();
    bold.setBold(true);
    Connect->setFont(bold);
    Connect->setStyleSheet(u"color: #c80000"_s);
    VerzeSW = label(u"VerzeSW"_s);
    QFont small = VerzeSW->font();
    // The version line is drawn at 85% of the normal point size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    VerzeSW->setFont(small);
    VerzeSW->setWordWrap(true);
    VerzeSW->hide();
    RowsInfo = label(u"RowsInfo"_s);
    RowsInfo->hide();
    SendInfo = label(u"SendInfo"_s);
    ReceiveInfo = label(u"ReceiveInfo"_s);
    LastError = label(u"LastError"_s);
    LastError->setFont(bold);
    LastError->setStyleSheet(u"color: #c80000"_s);
    LastError->setWordWrap(true);
    LastError->hide();
    StatusColumn->addStretch(1);

    // The signal comes for every link; only the node shown here refreshes the page, and when the
    // node is no link Link() is null and nothing happens.
    connect(&TLinkViews::Instance(), &TLinkViews::LinkChanged, this, [this](TLinkNode* node) {
        if (node && node == Link())
            ShowStatus();
    });
}

TLinkNode* TSetupCommunicationStatus::Link() const {
    return dynamic_cast<TLinkNode*>(Node);
}

void TSetupCommunicationStatus::LoadValues(TRegistry& key) {
    TSetupName::LoadValues(key);
    ShowStatus();
}

void TSetupCommunicationStatus::ShowStatus() {
    TLinkNode* link = Link();
    // For a node that is not a TLinkNode the labels stay as built.
    if (!link)
        return;
    const int state = link->ConnectState;
    Connect->setText(TLinkNode::ConnectStateText(state));
    // Green only for Connected; every other state is red.
    Connect->setStyleSheet(state == TLinkNode::Connected ? u"color: #008c00"_s
                                                         : u"color: #c80000"_s);
    SendInfo->setText(u"Posláno: "_s + QString::number(link->SentCount));
    ReceiveInfo->setText(u"Přijato: "_s + QString::number(link->ReceivedCount));
    LastError->setText(u"Chyba: "_s + link->ErrorText);
    // The error, version and rows lines are hidden when their text is empty, so no bare "Chyba: "
    // line shows.
    LastError->setVisible(!link->ErrorText.isEmpty());
    const QString version = link->ShownVersionText();
    const QString rows = link->ShownRowsText();
    VerzeSW->setText(version);
    VerzeSW->setVisible(!version.isEmpty());
    RowsInfo->setText(rows);
    RowsInfo->setVisible(!rows.isEmpty());
}
