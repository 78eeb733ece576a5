/*
 * Builds the setup window. On the left is a tree of setup nodes above a combo list of recently
 * visited nodes; on the right is a scrolling page that edits the selected node, with a header and
 * buttons. Selecting a node replaces the page with a new editor built from the node's EditorClass
 * and loads it from the node's registry key. Saving checks the fields, stores them and may rename
 * the node. The window observes the tree, and its removal, caption and shape callbacks keep the
 * visited list and the open page in line with the nodes.
 */
#include "engine/editors/formsetup.h"

#include "engine/connectnode.h"
#include "engine/editors/setupframe.h"
#include "engine/editors/setuptreemodel.h"
#include "engine/editors/uihelpers.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// True also when node is the ancestor itself; a null node gives false.
bool IsBelow(const TSetupNode* node, const TSetupNode* ancestor) {
    for (const TSetupNode* n = node; n; n = n->Parent)
        if (n == ancestor)
            return true;
    return false;
}

} // namespace

TFormSetup::TFormSetup(TSetupTree* tree, QWidget* parent) : QWidget(parent), SetupTree(tree) {
    setObjectName(u"FormSetup"_s);
    setWindowTitle(u"Nastavení"_s);
    Model = new TSetupTreeModel(tree, this);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    ComboBox = new QComboBox(left);
    ComboBox->setObjectName(u"ComboBox"_s);
    TreeView = new QTreeView(left);
    TreeView->setObjectName(u"TreeView"_s);
    TreeView->setModel(Model);
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    leftLayout->addWidget(ComboBox);
    leftLayout->addWidget(TreeView, 1);

    PanelSetup = new QWidget(this);
    PanelSetup->setObjectName(u"PanelSetup"_s);
    auto* panelLayout = new QVBoxLayout(PanelSetup);
    Zahlavi = new QLabel(u" "_s, PanelSetup);
    Zahlavi->setObjectName(u"Zahlavi"_s);
    QFont bold = Zahlavi->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    Zahlavi->setFont(bold);
    SaveBtn = new QPushButton(u"Ulož"_s, PanelSetup);
    SaveBtn->setObjectName(u"SaveBtn"_s);
    SaveBtn->hide();
    ManualBtn = new QPushButton(u"Návody"_s, PanelSetup);
    ManualBtn->setObjectName(u"ManualBtn"_s);
    ManualBtn->setToolTip(u"Psaní a úpravy návodů pro obsluhu tiskárny"_s);
    // A page taller or wider than the window scrolls instead of being squeezed.
    PageArea = new QScrollArea(PanelSetup);
    PageArea->setObjectName(u"PageArea"_s);
    PageArea->setWidgetResizable(true);
    PageArea->setFrameShape(QFrame::NoFrame);
    panelLayout->addWidget(Zahlavi);
    panelLayout->addWidget(PageArea, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ManualBtn);
    HistoryBtn = new QPushButton(u"Přehled provozu"_s, PanelSetup);
    HistoryBtn->setObjectName(u"HistoryBtn"_s);
    buttons->addWidget(HistoryBtn);
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    panelLayout->addLayout(buttons);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(PanelSetup);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 790});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    Add = new QAction(u"Přidat"_s, this);
    Add->setObjectName(u"Add"_s);
    Delete = new QAction(u"Odstranit"_s, this);
    Delete->setObjectName(u"Delete"_s);
    Popup = new QMenu(this);
    Popup->addAction(Add);
    Popup->addAction(Delete);
    connect(Add, &QAction::triggered, this, &TFormSetup::AddExecute);
    connect(Delete, &QAction::triggered, this, &TFormSetup::DeleteExecute);
    connect(SaveBtn, &QPushButton::clicked, this, &TFormSetup::SaveBtnClick);
    // ShowHistory and EditManual are optional hooks; while one is unset, its button does nothing.
    connect(HistoryBtn, &QPushButton::clicked, this, [this] {
        if (ShowHistory)
            ShowHistory();
    });
    connect(ManualBtn, &QPushButton::clicked, this, [this] {
        if (EditManual)
            EditManual();
    });
    connect(ComboBox, &QComboBox::activated, this, &TFormSetup::ComboBoxChange);
    // Right-clicking an item selects it first, so the menu's captions and enabled state apply to
    // the node under the cursor. On empty space the current selection stays.
    connect(TreeView, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        QModelIndex index = TreeView->indexAt(pos);
        if (index.isValid())
            TreeView->setCurrentIndex(index);
        TreeViewContextPopup();
        Popup->popup(TreeView->viewport()->mapToGlobal(pos));
    });
    connect(tree, &TSetupTree::DefaultsCreated, this, &TFormSetup::OnDefaultsCreated);
    // Registered here and removed in the destructor, so the tree can notify this window for as
    // long as it exists.
    tree->AddObserver(this);
    resize(1040, 620);
}

TFormSetup::~TFormSetup() {
    // Closing the window at program end: the nodes close what they hold.
    SetupTree->Shutdown();
    SetupTree->RemoveObserver(this);
    FreeEditor();
}

void TFormSetup::Loaded() {
    SetupTree->IsLoaded = false;
    FreeEditor();
    setWindowTitle(u"Nastavení "_s + TSetupTree::VersionText());
    move(CenteredLeft(frameGeometry().width()), CenteredTop(frameGeometry().height()));
    ChangeAssigned = false;
    // The tree is rebuilt before the selection signal is hooked up and the connect node selected,
    // so the first page shown belongs to the new tree.
    SetupTree->BuildTree();
    TreeView->expandAll();
    if (!ChangeAssigned) {
        connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) { TreeViewChange(Model->NodeAt(current)); });
        ChangeAssigned = true;
    }
    SelectNode(SetupTree->ConnectNode);
    SetupTree->ReapplyComputerType();
    // A setup that needs defaults gets them created. Otherwise any computer that is not a station
    // (type 2) asks the engine for its full state with *pX, the same request as RequestFullState.
    if (SetupTree->NeedsDefaults())
        SetupTree->CreateDefaults();
    else if (SetupTree->ConnectNode && SetupTree->ConnectNode->ComputerType != 2)
        SetupTree->SendToEngine("*pX");
}

TSetupNode* TFormSetup::SelectedNode() const {
    return TSetupTreeModel::NodeAt(TreeView->currentIndex());
}

// A node not in the model gives an invalid index and leaves the selection unchanged.
void TFormSetup::SelectNode(TSetupNode* node) {
    QModelIndex index = Model->IndexOf(node);
    if (index.isValid()) {
        TreeView->setCurrentIndex(index);
        TreeView->scrollTo(index);
    }
}

// The page is taken back from the scroll area so the area no longer owns it. It is then hidden,
// detached from its parent at once, and deleted later by the event loop rather than immediately.
void TFormSetup::FreeEditor() {
    if (Editor) {
        if (PageArea->widget() == Editor)
            PageArea->takeWidget();
        Editor->hide();
        Editor->deleteLater();
        Editor->setParent(nullptr);
        Editor = nullptr;
    }
}

void TFormSetup::TreeViewChange(TSetupNode* node) {
    FreeEditor();
    // The header and "Ulož" belong to a page: a node without one shows neither.
    Zahlavi->setText(u" "_s);
    SaveBtn->hide();
    // A container that is not editable may still have a page that explains its items.
    if (!node || (!node->Editable && node->EditorClass.isEmpty())) {
        // The visited list names no node rather than the one before.
        ComboBox->setCurrentIndex(-1);
        return;
    }
    // A node is remembered here even when no page can be made for it below.
    RememberNode(node);
    TSetupFrame* page = node->EditorClass.isEmpty()
                            ? nullptr
                            : TEditorClasses::Create(node->EditorClass, PanelSetup);
    // Numbered items can always be renamed, even before their own page exists.
    if (!page && node->Kind == TSetupNode::NumberedItem)
        page = new TSetupName(PanelSetup);
    // Without a page the header stays blank and Save stays hidden.
    if (!page)
        return;
    Zahlavi->setText(u" Nastavení "_s + node->TitleText);
    // A node that is not editable can still show a page, but not save it.
    SaveBtn->setVisible(node->Editable);
    Editor = page;
    Editor->Node = node;
    PageArea->setWidget(Editor);
    Editor->show();
    // Values load only after the page is in place and knows its Node. A node whose key cannot be
    // opened shows the page without loaded values.
    TRegistry reg;
    if (node->OpenKey(reg))
        Editor->LoadValues(reg);
}

// Most recent first: an existing entry for the node is moved to the top, so each node appears
// once. Entries are keyed by the node's pointer value.
void TFormSetup::RememberNode(TSetupNode* node) {
    auto data = QVariant::fromValue(quintptr(node));
    int existing = ComboBox->findData(data);
    if (existing >= 0)
        ComboBox->removeItem(existing);
    ComboBox->insertItem(0, node->Caption, data);
    ComboBox->setCurrentIndex(0);
}

// Entries of removed nodes are dropped in NodeAboutToBeRemoved, so the stored pointer names a node
// still in the tree.
void TFormSetup::ComboBoxChange(int index) {
    auto* node = reinterpret_cast<TSetupNode*>(ComboBox->itemData(index).value<quintptr>());
    if (node)
        SelectNode(node);
}

// Rebuilt before each popup so the captions name what the selected node would add or delete.
void TFormSetup::TreeViewContextPopup() {
    TSetupNode* node = SelectedNode();
    bool canAdd = node && node->CanAdd();
    Add->setText(canAdd ? node->AddCaption() : u"Přidat"_s);
    Add->setEnabled(canAdd);
    bool canDelete = node && node->CanDelete();
    Delete->setText(canDelete ? node->DeleteCaption() : u"Odstranit"_s);
    Delete->setEnabled(canDelete);
}

void TFormSetup::AddExecute() {
    TSetupNode* node = SelectedNode();
    if (!node)
        return;
    // The tree does the adding; the window only expands the parent and selects the new node, which
    // opens its page.
    TSetupNode* added = SetupTree->AddExecute(node);
    if (added) {
        TreeView->expand(Model->IndexOf(added->Parent));
        SelectNode(added);
    }
}

void TFormSetup::DeleteExecute() {
    SetupTree->DeleteExecute(SelectedNode());
}

void TFormSetup::SaveBtnClick() {
    TSetupNode* node = SelectedNode();
    if (!Editor || !node || !node->Editable)
        return;
    // A page that refuses its fields saves nothing, its name included.
    if (!Editor->CheckValues())
        return;
    TRegistry reg;
    if (!node->OpenKey(reg))
        return;
    // Reset first, so that only a failure in this SaveValues stops the save before the rename.
    Editor->SaveFailed = false;
    Editor->SaveValues(reg);
    if (Editor->SaveFailed)
        return;
    // Only a name page renames, and only after its values were stored.
    if (auto* named = qobject_cast<TSetupName*>(Editor))
        node->Rename(named->EditedName());
}

void TFormSetup::NodeAboutToBeRemoved(TSetupNode* node, bool byUser) {
    // Walks backwards so that removing an entry does not shift the entries still to be checked.
    for (int i = ComboBox->count() - 1; i >= 0; --i) {
        auto* entry = reinterpret_cast<TSetupNode*>(ComboBox->itemData(i).value<quintptr>());
        if (IsBelow(entry, node))
            ComboBox->removeItem(i);
    }
    // A removal by the user always closes the page; any other removal closes it only when the page
    // edits a node in the removed subtree.
    if (Editor && (byUser || IsBelow(Editor->Node, node)))
        FreeEditor();
}

void TFormSetup::NodeChanged(TSetupNode* node) {
    int i = ComboBox->findData(QVariant::fromValue(quintptr(node)));
    if (i >= 0)
        ComboBox->setItemText(i, node->Caption);
}

void TFormSetup::ShapeApplied(bool station) {
    // A station has nothing to revisit but the connect node.
    if (station) {
        ComboBox->clear();
        ComboBox->hide();
        return;
    }
    // Otherwise the visited list is shown again and restarts with the connect node when that node
    // is editable.
    ComboBox->show();
    TreeView->expandAll();
    SelectNode(SetupTree->ConnectNode);
    if (TSetupNode* node = SelectedNode(); node && node->Editable)
        RememberNode(node);
}

void TFormSetup::OnDefaultsCreated() {
    TreeView->expandAll();
    // On a first run the first print box is selected and the window shown. FirstRunShown runs only
    // when that box's page is the one open.
    TSetupNode* box = SetupTree->PrintBoxesNode ? SetupTree->PrintBoxesNode->Child(0) : nullptr;
    if (box)
        SelectNode(box);
    show();
    if (Editor && box && Editor->Node == box)
        Editor->FirstRunShown();
}
