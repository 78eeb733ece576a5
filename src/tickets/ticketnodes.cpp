/*
 * Defines three ticket layout node classes and registers them with the setup tree. Each
 * constructor calls InitTexts to set the default layout builder and the caption, title and key
 * name. The two subclasses call it again after the base constructor has run, so their values
 * replace the ordinary ticket's. RegisterTicketNodes stores each class in the tree's
 * QueueChildClasses, and DefaultLayoutOf maps any node back to a layout builder.
 */
#include "tickets/ticketnodes.h"

#include "engine/queuenode.h"
#include "engine/setuptree.h"

using namespace Qt::StringLiterals;

TTicketNode::TTicketNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    InitTexts(BuildTicketLayout, u"Pořadový lístek na dnešek"_s, u"pořadového lístku na dnešek"_s,
              u"Ticket"_s);
    ImageIndex = 13;
    Editable = true;
    EditorClass = u"TSetupTicket"_s;
}

void TTicketNode::InitTexts(TLayoutBuilder layout, const QString& caption, const QString& title,
                            const QString& keyName) {
    DefaultLayout = layout;
    Caption = caption;
    TitleText = title;
    KeyName = keyName;
}

// The base constructor has already set the ordinary ticket's texts; this call overwrites all four,
// so the node gets the deny layout and texts.
TDenyTicketNode::TDenyTicketNode(TSetupTree* tree, TSetupNode* parent) : TTicketNode(tree, parent) {
    InitTexts(BuildDenyLayout, u"Informativní lístek o odmítnutí"_s,
              u"informativního lístku o odmítnutí"_s, u"Deny Ticket"_s);
}

TTomorrowTicketNode::TTomorrowTicketNode(TSetupTree* tree, TSetupNode* parent)
    : TTicketNode(tree, parent) {
    InitTexts(BuildTicketLayout, u"Pořadový lístek na zítřek"_s, u"pořadového lístku na zítřek"_s,
              u"Tomorrow Ticket"_s);
}

void RegisterTicketNodes(TSetupTree& tree) {
    TQueueChildClasses& classes = tree.QueueChildClasses;
    classes.Ticket = TSetupNode::ClassOf<TTicketNode>();
    classes.DenyTicket = TSetupNode::ClassOf<TDenyTicketNode>();
    classes.TomorrowTicket = TSetupNode::ClassOf<TTomorrowTicketNode>();
}

TLayoutBuilder DefaultLayoutOf(const TSetupNode* layoutNode) {
    const auto* node = dynamic_cast<const TTicketNode*>(layoutNode);
    // A null node, a node that is not a TTicketNode (the cast gives null) or one whose
    // DefaultLayout is null all fall back to BuildTicketLayout.
    return node && node->DefaultLayout ? node->DefaultLayout : BuildTicketLayout;
}
