/*
 * Lists a container node's children in a tree widget: one line for each child that the subclass's
 * Facts describes, with the child's pointer stored in the line. LoadValues rebuilds the list on
 * each load. Activating a line looks up its node, checks it is still a child, and asks the setup
 * window to select it. QueueNames turns a queue mask into captions that subclasses can use as
 * column text.
 */
#include "engine/editors/setuplist.h"

#include "engine/editors/formsetup.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setupnode.h"
#include "engine/setuptree.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The child pointer is kept as a quintptr in this role of column 0, where NodeOf reads it back.
constexpr int NodeRole = Qt::UserRole;

} // namespace

TSetupList::TSetupList(const QString& explanation, const QStringList& columns, QWidget* parent)
    : TSetupFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    Explanation = new QLabel(explanation, this);
    Explanation->setObjectName(u"Explanation"_s);
    Explanation->setWordWrap(true);
    layout->addWidget(Explanation);
    List = new QTreeWidget(this);
    List->setObjectName(u"List"_s);
    List->setColumnCount(int(columns.size()));
    List->setHeaderLabels(columns);
    List->setRootIsDecorated(false);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    List->header()->setStretchLastSection(true);
    List->setMinimumHeight(100);
    layout->addWidget(List, 1);
    connect(List, &QTreeWidget::itemActivated, this, &TSetupList::OpenItem);
}

TSetupNode* TSetupList::NodeOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TSetupNode*>(item->data(0, NodeRole).value<quintptr>())
                : nullptr;
}

void TSetupList::LoadValues(TRegistry&) {
    Fill();
}

void TSetupList::Fill() {
    // Clearing first keeps a reload from duplicating lines.
    List->clear();
    if (!Node)
        return;
    for (const auto& child : Node->Children()) {
        const QStringList facts = Facts(child.get());
        if (facts.isEmpty())
            continue;
        auto* item = new QTreeWidgetItem(List, facts);
        item->setData(0, NodeRole, QVariant::fromValue(quintptr(child.get())));
    }
}

QString TSetupList::QueueNames(int mask) const {
    QStringList names;
    TSetupTree* tree = Node ? Node->Tree() : nullptr;
    // A queue is named when its Mask shares a bit with mask. For example, mask 5 against queues
    // with masks 1, 2 and 4 names the first and third. With no tree, no queues node or no match,
    // the result is "–".
    if (tree && tree->QueuesNode)
        for (const TQueueNode* queue : tree->QueuesNode->Queues())
            if (mask & queue->Mask())
                names << queue->Caption;
    return names.isEmpty() ? u"–"_s : names.join(u", "_s);
}

void TSetupList::OpenItem(QTreeWidgetItem* item) {
    TSetupNode* node = NodeOf(item);
    if (!node || !Node)
        return;
    // The line may outlive its node only until the tree changes; open only a child that exists.
    for (const auto& child : Node->Children())
        if (child.get() == node)
            if (auto* form = qobject_cast<TFormSetup*>(window())) {
                form->SelectNode(node);
                return;
            }
}
