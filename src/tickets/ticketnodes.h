#pragma once

#include "engine/setupnode.h"
#include "tickets/ticketlayout.h"

// The layout nodes of a queue. Each one's key holds only the element subkeys of its layout;
// an empty key prints the node's default layout.

// "Pořadový lístek na dnešek": the ordinary ticket.
class TTicketNode : public TSetupNode {
public:
    TTicketNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TTicketNode"); }
    TLayoutBuilder DefaultLayout = nullptr;

protected:
    void InitTexts(TLayoutBuilder layout, const QString& caption, const QString& title,
                   const QString& keyName);
};

// "Informativní lístek o odmítnutí": printed for the queue's refusal candidate.
class TDenyTicketNode : public TTicketNode {
public:
    TDenyTicketNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TDenyTicketNode"); }
};

// "Pořadový lístek na zítřek".
class TTomorrowTicketNode : public TTicketNode {
public:
    TTomorrowTicketNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TTomorrowTicketNode"); }
};

// Makes every queue of the tree create its layout nodes (before the tree is built).
void RegisterTicketNodes(TSetupTree& tree);
// The default layout of a layout node (the ticket for anything else).
TLayoutBuilder DefaultLayoutOf(const TSetupNode* layoutNode);
