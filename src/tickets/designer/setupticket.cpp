/*
 * Implements the ticket designer page: a scroll area holding a white canvas of the fixed design
 * size, one child widget per ticket element, a vertical tool bar, context menus, and menus of the
 * tickets saved in the repository. Each TDesignElement owns its model element, paints it at the
 * widget's origin, and passes every mouse event to the page. The page keeps the Items list in
 * layout order, the Selected list, the drag state, the grid and the insertion point. Edits change
 * the models through TDesignEdits, and Sync then moves each widget to its model's geometry.
 * LoadValues rebuilds the elements and the repository entries from a registry key; CheckValues and
 * SaveValues check the layout and write it back.
 */
#include "tickets/designer/setupticket.h"

#include "engine/editors/uihelpers.h"
#include "engine/userprompt.h"
#include "store/datetimenumber.h"
#include "store/registry.h"
#include "store/storepaths.h"
#include "tickets/designer/designedits.h"
#include "tickets/designer/setupticketdialogs.h"
#include "tickets/ticketnodes.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace TDesignEdits;

namespace {

// Side in pixels of the square marks drawn at each corner of a selected element.
constexpr int HandleSize = 5;

// A tool-bar picture drawn from a symbol of the interface font.
QIcon GlyphIcon(const QString& glyph) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font(u"DejaVu Sans"_s);
    // Glyphs of two characters, such as "T+", get a smaller font so that they fit the 32-pixel
    // picture.
    font.setPixelSize(glyph.size() > 1 ? 15 : 22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

QAction* MakeAction(QWidget* owner, const QString& caption, const QString& hint,
                    const QKeySequence& shortcut, const QString& glyph = {}) {
    auto* action = new QAction(caption, owner);
    // An action with no hint uses its caption as the tool tip.
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint);
    // Only actions with a shortcut are added to the owner, which is what makes the shortcut work.
    // Its context limits it to while focus is inside this page.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        owner->addAction(action);
    }
    if (!glyph.isEmpty())
        action->setIcon(GlyphIcon(glyph));
    return action;
}

// The fixed parts of the repository's menu entries; the name follows.
const QString LoadPrefix = u"Načtení lístku "_s;
const QString DeletePrefix = u"Smazání lístku "_s;

} // namespace

// --- TDesignElement

TDesignElement::TDesignElement(std::unique_ptr<TMyElement> element, TSetupTicket* page,
                               QWidget* canvas)
    : QWidget(canvas), Model(std::move(element)), Page(page) {
    // The model's own painting is drawn over the canvas with nothing filled behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeAllCursor);
    Sync();
}

void TDesignElement::Sync() {
    // An empty text still has a place to be clicked.
    setGeometry(Model->Left, Model->Top, std::max(Model->Width(), 4), std::max(Model->Height(), 4));
    update();
}

void TDesignElement::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget already sits at the model's Left and Top, so the model paints at its own origin.
    Model->Paint(painter, {0, 0});
}

void TDesignElement::mousePressEvent(QMouseEvent* event) {
    Page->MouseDown(this, event);
}

void TDesignElement::mouseMoveEvent(QMouseEvent* event) {
    Page->MouseMove(this, event);
}

void TDesignElement::mouseReleaseEvent(QMouseEvent* event) {
    Page->MouseUp(event);
}

void TDesignElement::mouseDoubleClickEvent(QMouseEvent*) {
    Page->MouseDblClick();
}

void TDesignElement::contextMenuEvent(QContextMenuEvent* event) {
    Page->ShowElementMenu(event->globalPos());
}

// --- TDesignCanvas

TDesignCanvas::TDesignCanvas(TSetupTicket* page, QWidget* parent) : QWidget(parent), Page(page) {
    // The canvas is the size of the design, so an element's Left and Top serve directly as its
    // widget's position.
    setFixedSize(DesignWidth, DesignHeight);
    setAutoFillBackground(true);
    QPalette paper = palette();
    paper.setColor(QPalette::Window, Qt::white);
    setPalette(paper);
}

void TDesignCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TMyElement::TintColor());
    // The canvas paints before its child elements. Each mark is centred on a corner of the element
    // widget's geometry, so part of it shows outside the element.
    for (const TDesignElement* item : Page->Selection()) {
        const QRect r = item->geometry();
        const int h = HandleSize;
        for (const QPoint& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            painter.drawRect(corner.x() - h / 2, corner.y() - h / 2, h, h);
    }
}

void TDesignCanvas::mousePressEvent(QMouseEvent* event) {
    Page->PlatnoMouseDown(event);
}

void TDesignCanvas::contextMenuEvent(QContextMenuEvent* event) {
    Page->ShowCanvasMenu(event->globalPos());
}

// --- TSetupTicket

std::function<QString(QWidget*, const QString&)>& TSetupTicket::PictureChooser() {
    // Returned by reference, so the chooser can be replaced. At first it is a file dialog that
    // opens in the folder it is given.
    static std::function<QString(QWidget*, const QString&)> chooser = [](QWidget* parent,
                                                                         const QString& folder) {
        return QFileDialog::getOpenFileName(
            parent, u"Přidání obrázku"_s, folder,
            u"Bitmapy (*.bmp);;Obrázky (*.bmp *.png *.jpg *.jpeg *.gif)"_s);
    };
    return chooser;
}

TSetupTicket::TSetupTicket(QWidget* parent) : TSetupFrame(parent) {
    setObjectName(u"TSetupTicket"_s);
    // Sample ticket values, used only by the print preview.
    PreviewValues.Number = 42;
    PreviewValues.Position = 3;
    PreviewValues.Arrival = DateTimeNumber::FromDateTime(QDateTime::currentDateTime());
    PreviewValues.Appointment = TMyLabel::Sample(TMyLabel::Appointment);
    PreviewValues.Note = TMyLabel::Sample(TMyLabel::Identification);

    Platno = new QScrollArea(this);
    Platno->setObjectName(u"Platno"_s);
    Platno->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Platno->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Platno->setBackgroundRole(QPalette::Window);
    Canvas = new TDesignCanvas(this, Platno);
    Canvas->setObjectName(u"Canvas"_s);
    // A click on the canvas or an element brings the page's keys (Del, Ins, Ctrl+C, ...) to it.
    Canvas->setFocusPolicy(Qt::ClickFocus);
    Platno->setWidget(Canvas);
    // The width fits the canvas, the vertical scroll bar and both frame edges, so with the
    // horizontal bar off the whole page width is always visible.
    Platno->setFixedWidth(DesignWidth + Platno->verticalScrollBar()->sizeHint().width() +
                          2 * Platno->frameWidth());
    Platno->setMinimumHeight(334);

    Setup = MakeAction(this, u"Nastavit"_s, u"Nastavení vlastností prvku"_s,
                       QKeySequence(Qt::CTRL | Qt::Key_E), u"✎"_s);
    Delete = MakeAction(this, u"Odstranit"_s, u"Odstranění prvku"_s, QKeySequence(Qt::Key_Delete),
                        u"✕"_s);
    // Has no shortcut. It starts checked, which matches Grid 10; SnapExecute switches between 10
    // and 1.
    Snap = MakeAction(this, u"Rozmisťování"_s, u"Rozmisťování prvků ve skocích"_s, {}, u"#"_s);
    Snap->setCheckable(true);
    Snap->setChecked(true);
    NewText = MakeAction(this, u"Přidání textu"_s, u"Přidání textového prvku"_s,
                         QKeySequence(Qt::Key_Insert), u"T+"_s);
    NewImage = MakeAction(this, u"Přidání obrázku"_s, u"Přidání obrázku"_s,
                          QKeySequence(Qt::CTRL | Qt::Key_Insert), u"▣+"_s);
    SaveTicket = MakeAction(this, u"Uložení lístku"_s, u"Ukládání lístků pro další použití"_s, {});
    Center = MakeAction(this, u"Centrování"_s, u"Centrování prvku"_s,
                        QKeySequence(Qt::CTRL | Qt::Key_S), u"⇹"_s);
    Left = MakeAction(this, u"Zarovnání vlevo"_s, u"Zarovnání prvku vlevo"_s,
                      QKeySequence(Qt::CTRL | Qt::Key_L), u"⇤"_s);
    Right = MakeAction(this, u"Zarovnání vpravo"_s, u"Zarovnání prvku vpravo"_s,
                       QKeySequence(Qt::CTRL | Qt::Key_R), u"⇥"_s);
    Maximize = MakeAction(this, u"Roztažení"_s, u"Roztažení prvku na šířku stránky"_s,
                          QKeySequence(Qt::CTRL | Qt::Key_M), u"↔"_s);
    DeleteTicket = MakeAction(this, u"Smazání lístku"_s, u"Vyberte lístek ke smazání"_s, {});
    CopyObject = MakeAction(this, u"Kopírovat"_s, {}, QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteObject = MakeAction(this, u"Vložit"_s, {}, QKeySequence(Qt::CTRL | Qt::Key_V));
    SelectAll = MakeAction(this, u"SelectAll"_s, {}, QKeySequence(Qt::CTRL | Qt::Key_A));
    Preview =
        MakeAction(this, u"Náhled tisku"_s,
                   u"Lístek tak, jak ho vytiskne tiskárna, pro ukázkového pacienta"_s, {}, u"◫"_s);
    // Separate menu entries for setup and delete. UpdateActions extends their text with what is
    // selected, while the tool-bar actions keep the short caption.
    SetupItem = new QAction(Setup->text(), this);
    DeleteItem = new QAction(Delete->text(), this);

    connect(Setup, &QAction::triggered, this, &TSetupTicket::SetupExecute);
    connect(SetupItem, &QAction::triggered, this, &TSetupTicket::SetupExecute);
    connect(Delete, &QAction::triggered, this, &TSetupTicket::DeleteExecute);
    connect(DeleteItem, &QAction::triggered, this, &TSetupTicket::DeleteExecute);
    connect(Snap, &QAction::triggered, this, &TSetupTicket::SnapExecute);
    connect(NewText, &QAction::triggered, this, &TSetupTicket::NewTextExecute);
    connect(NewImage, &QAction::triggered, this, &TSetupTicket::NewImageExecute);
    connect(SaveTicket, &QAction::triggered, this, &TSetupTicket::SaveTicketExecute);
    connect(Center, &QAction::triggered, this, &TSetupTicket::CenterExecute);
    connect(Left, &QAction::triggered, this, &TSetupTicket::LeftExecute);
    connect(Right, &QAction::triggered, this, &TSetupTicket::RightExecute);
    connect(Maximize, &QAction::triggered, this, &TSetupTicket::MaximizeExecute);
    connect(DeleteTicket, &QAction::triggered, this, &TSetupTicket::DeleteAllTicketExecute);
    connect(CopyObject, &QAction::triggered, this, &TSetupTicket::CopyObjectExecute);
    connect(PasteObject, &QAction::triggered, this, &TSetupTicket::PasteObjectExecute);
    connect(SelectAll, &QAction::triggered, this, &TSetupTicket::SelectAllExecute);
    connect(Preview, &QAction::triggered, this, &TSetupTicket::PreviewExecute);

    ElementMenu = new QMenu(this);
    ElementMenu->addActions({Center, Left, Right, Maximize, SetupItem});
    ElementMenu->addSeparator();
    ElementMenu->addActions({CopyObject, PasteObject, SaveTicket, DeleteItem});
    CanvasMenu = new QMenu(this);
    CanvasMenu->addActions({NewText, NewImage});
    CanvasMenu->addSeparator();
    CanvasMenu->addActions({PasteObject, SaveTicket});
    LoadSaveMenu = new QMenu(this);
    // The separator goes first. AddRepositoryEntry inserts the saved tickets above it, so Save and
    // Delete stay at the bottom.
    LoadSaveMenu->addSeparator();
    LoadSaveMenu->addActions({SaveTicket, DeleteTicket});
    DeleteMenu = new QMenu(this);
    auto* alignMenu = new QMenu(this);
    alignMenu->addActions({Center, Left, Right});
    for (QMenu* menu : {ElementMenu, CanvasMenu, LoadSaveMenu, DeleteMenu, alignMenu})
        menu->setToolTipsVisible(true);

    auto* tools = new QToolBar(this);
    tools->setObjectName(u"ToolBar"_s);
    tools->setOrientation(Qt::Vertical);
    tools->setIconSize(QSize(28, 28));
    LoadSaveButton = new QToolButton(tools);
    LoadSaveButton->setObjectName(u"LoadSaveButton"_s);
    LoadSaveButton->setIcon(GlyphIcon(u"▤"_s));
    LoadSaveButton->setToolTip(u"Ukládání a načítání dalších lístků"_s);
    LoadSaveButton->setText(u"Další lístky"_s);
    LoadSaveButton->setMenu(LoadSaveMenu);
    LoadSaveButton->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(LoadSaveButton);
    tools->addSeparator();
    tools->addAction(NewText);
    tools->addAction(NewImage);
    AlignButton = new QToolButton(tools);
    AlignButton->setObjectName(u"AlignButton"_s);
    AlignButton->setMenu(alignMenu);
    AlignButton->setPopupMode(QToolButton::MenuButtonPopup);
    // The button repeats the last alignment used, because each alignment action makes itself the
    // default.
    AlignButton->setDefaultAction(Center);
    tools->addWidget(AlignButton);
    tools->addAction(Maximize);
    tools->addAction(Snap);
    tools->addAction(Setup);
    tools->addAction(Delete);
    tools->addSeparator();
    tools->addAction(Preview);
    for (QWidget* button : tools->findChildren<QToolButton*>())
        button->setMinimumSize(45, 38);
    // Pressing one of these two buttons resets InsertionPoint, so the tool bar adds at the
    // top-left corner. A shortcut or the canvas menu uses the last right-click point instead.
    for (QAction* action : {NewText, NewImage})
        if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(action)))
            connect(button, &QToolButton::pressed, this, &TSetupTicket::ButtonsMouseDown);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Platno);
    layout->addWidget(tools, 0, Qt::AlignTop);
    layout->addStretch(1);
    UpdateActions();
}

TSetupTicket::~TSetupTicket() = default;

// Non-owning pointers in Items order. They stay valid only while the items live, and indices into
// this list are indices into Items.
TElementRefs TSetupTicket::Layout() const {
    TElementRefs refs;
    refs.reserve(Items.size());
    for (const TDesignElement* item : Items)
        refs.push_back(&item->Element());
    return refs;
}

TDesignElement* TSetupTicket::AddElement(std::unique_ptr<TMyElement> element) {
    // Unhighlighted so that a new element does not look selected; Select highlights it again.
    element->Unhighlight();
    auto* item = new TDesignElement(std::move(element), this, Canvas);
    item->show();
    Items.push_back(item);
    return item;
}

void TSetupTicket::RemoveAll() {
    // Cleared first, so that Selected never points at deleted items.
    ClearSelection();
    for (TDesignElement* item : Items)
        delete item;
    Items.clear();
}

void TSetupTicket::ReadLayout(const QString& keyPath) {
    QStringList problems;
    // The fallback layout depends on Node and is BuildTicketLayout without one. Each element read
    // is added to the canvas in order, and the problems are collected.
    CreateLayout(
        keyPath, Node ? DefaultLayoutOf(Node) : BuildTicketLayout, ReferenceDpi,
        [this](std::unique_ptr<TMyElement> element) { AddElement(std::move(element)); }, &problems);
    Canvas->update();
    // All problems are reported together in one message, after the canvas has been drawn.
    if (!problems.isEmpty())
        Prompt().Inform(u"Některé prvky lístku nelze přečíst. Chybějící obrázky jsou "
                        u"zobrazeny jako přeškrtnutý rámeček; jiné nečitelné prvky uložením "
                        u"lístku zmizí:\n"_s +
                        problems.join(u'\n'));
}

void TSetupTicket::LoadValues(TRegistry& key) {
    // The grid and the Snap check are reset together so that they agree.
    Grid = 10;
    Snap->setChecked(true);
    RemoveAll();
    // Only repository entries carry data, so the fixed items stay. All saved tickets are then read
    // again from the repository.
    for (QAction* action : LoadSaveMenu->actions())
        if (action->data().isValid())
            RemoveRepositoryEntry(action->data().toString());
    for (const QString& name : TTicketsRepository::Names())
        AddRepositoryEntry(name, false);
    ReadLayout(key.CurrentPath());
    UpdateActions();
}

bool TSetupTicket::CheckInside() {
    // Scrolling to the top first gives ScrollIntoView a known start. The elements outside the page
    // are then selected, and the first of them is brought into view.
    Dragging = false;
    Platno->verticalScrollBar()->setValue(0);
    ClearSelection();
    const QList<int> outside = ElementsOutsideCanvas(Layout());
    for (int index : outside)
        Select(Items[size_t(index)]);
    if (outside.isEmpty())
        return true;
    Prompt().Inform(u"Vybrané objekty jsou mimo rozsah"_s);
    return false;
}

bool TSetupTicket::CheckValues() {
    return CheckInside();
}

void TSetupTicket::SaveValues(TRegistry& key) {
    QList<int> outside;
    // A non-empty outside list means the write was refused because elements lie outside the page.
    // Otherwise it failed for another reason, and the message says the previous ticket stays.
    SaveFailed = !WriteLayout(key.CurrentPath(), Layout(), &outside);
    if (SaveFailed)
        Prompt().Inform(outside.isEmpty() ? u"Lístek se nepodařilo uložit, zůstává původní."_s
                                          : u"Vybrané objekty jsou mimo rozsah"_s);
}

// --- selection

void TSetupTicket::Select(TDesignElement* item) {
    if (Selected.contains(item))
        return;
    Selected.append(item);
    item->lower();
    item->Element().Highlight();
    item->update();
    ScrollIntoView();
    UpdateActions();
}

void TSetupTicket::Deselect(TDesignElement* item) {
    // Removal does not keep the order of selection, and ScrollIntoView and SetupExecute both use
    // whichever entry is first.
    const qsizetype at = Selected.indexOf(item);
    if (at < 0)
        return;
    // The last entry takes the place of the one removed.
    Selected[at] = Selected.last();
    Selected.removeLast();
    item->Element().Unhighlight();
    item->update();
    UpdateActions();
}

void TSetupTicket::ClearSelection() {
    // Takes from the end, so each Deselect removes the last entry and no swap happens.
    while (!Selected.isEmpty())
        Deselect(Selected.last());
}

void TSetupTicket::ScrollIntoView() {
    // Redraws every time, so the corner marks vanish even when nothing is left selected.
    Canvas->update();
    if (Selected.isEmpty())
        return;
    const TMyElement& first = Selected.first()->Element();
    QScrollBar* bar = Platno->verticalScrollBar();
    const int visibleTop = bar->value();
    const int visibleBottom = visibleTop + Platno->viewport()->height();
    const int bottom = first.Top + first.Height();
    // For example, with rows 0 to 300 visible, an element at top 280 and height 40 ends at 320, so
    // the bar moves to 20. An element taller than the view is aligned by its bottom.
    if (bottom > visibleBottom)
        bar->setValue(visibleTop + bottom - visibleBottom);
    else if (first.Top < visibleTop)
        bar->setValue(first.Top);
}

void TSetupTicket::UpdateActions() {
    const bool any = !Selected.isEmpty();
    int pictures = 0;
    for (const TDesignElement* item : Selected)
        pictures += item->Element().IsPicture();
    const int texts = int(Selected.size()) - pictures;
    // Enabled when any text is selected, or when exactly one element is. Several pictures alone
    // cannot be set up, since the multi-element setup only changes fonts.
    Setup->setEnabled((any && texts > 0) || Selected.size() == 1);
    for (QAction* action : {Delete, Center, Left, Right, Maximize, CopyObject})
        action->setEnabled(any);
    DeleteItem->setEnabled(any);
    // The clipboard is shared by all pages, so this is checked again on every update;
    // CopyObjectExecute calls UpdateActions for it.
    PasteObject->setEnabled(!Clipboard().empty());
    QString setupSuffix;
    QString deleteSuffix;
    if (Selected.size() == 1) {
        setupSuffix = deleteSuffix = pictures ? u" obrázek"_s : u" text"_s;
    } else if (Selected.size() > 1) {
        if (texts == 0) {
            setupSuffix = deleteSuffix = u" obrázky"_s;
        } else {
            setupSuffix = u" texty"_s;
            deleteSuffix = pictures ? u" prvky"_s : u" texty"_s;
        }
    }
    SetupItem->setText(Setup->text() + setupSuffix);
    SetupItem->setEnabled(Setup->isEnabled());
    DeleteItem->setText(Delete->text() + deleteSuffix);
}

// --- mouse

void TSetupTicket::MouseDown(TDesignElement* item, QMouseEvent* event) {
    // Shift, Ctrl or Alt toggles the item and keeps the rest. A plain click on an item that is
    // already selected keeps the group, so the group can be dragged.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        if (Selected.contains(item))
            Deselect(item);
        else
            Select(item);
    } else if (!Selected.contains(item)) {
        ClearSelection();
        Select(item);
    }
    // Selecting may have scrolled the canvas under the mouse: the press point is taken after.
    Dragging = event->button() == Qt::LeftButton && Selected.contains(item);
    // The press point is stored in the pressed item's own coordinates.
    DragStart = item->mapFromGlobal(event->globalPosition().toPoint());
}

void TSetupTicket::MouseMove(TDesignElement*, QMouseEvent* event) {
    if (!Dragging || Selected.isEmpty() || !(event->buttons() & Qt::LeftButton))
        return;
    // The pressed item moves with the mouse, so each offset is the movement since it last moved.
    // With grid 10, a move of 3 snaps back and the element stays; at 6 the element jumps 10.
    const QPoint offset = event->position().toPoint() - DragStart;
    if (offset.isNull())
        return;
    for (TDesignElement* item : Selected) {
        TMyElement& element = item->Element();
        // Each element is snapped on its own, so a group that is off the grid also lands on it.
        element.Left = TDesignEdits::Snap(element.Left + offset.x(), Grid);
        element.Top = TDesignEdits::Snap(element.Top + offset.y(), Grid);
        item->Sync();
    }
    Canvas->update();
}

void TSetupTicket::MouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Dragging = false;
}

void TSetupTicket::MouseDblClick() {
    SetupExecute();
}

void TSetupTicket::PlatnoMouseDown(QMouseEvent* event) {
    ClearSelection();
    // Only a right click sets the insertion point used by the canvas menu's add and paste entries;
    // a left click only clears the selection.
    if (event->button() == Qt::RightButton)
        InsertionPoint = event->position().toPoint();
}

void TSetupTicket::ButtonsMouseDown() {
    InsertionPoint = {0, 0};
}

void TSetupTicket::ShowElementMenu(QPoint globalPos) {
    ElementMenu->popup(globalPos);
}

void TSetupTicket::ShowCanvasMenu(QPoint globalPos) {
    CanvasMenu->popup(globalPos);
}

// --- actions

void TSetupTicket::EditElement(TDesignElement* item) {
    // The dialog calls this after each change, so the canvas follows the edit live.
    const auto changed = [this, item] {
        item->Sync();
        ScrollIntoView();
    };
    // The page (and the dialog with it) may be freed while the dialog runs.
    QPointer<QDialog> dialog;
    if (item->Element().IsPicture())
        dialog = new TSetupTicketImage(static_cast<TMyImage&>(item->Element()), changed, this);
    else
        dialog = new TSetupTicketText(static_cast<TMyLabel&>(item->Element()), changed, this);
    // Beside the element: level with its top, ending at its left edge, inside the desktop.
    dialog->adjustSize();
    // The dialog opens to the left of the element, level with its top, and is then kept on the
    // desktop.
    const QPoint at = item->mapToGlobal(QPoint(0, 0));
    dialog->move(at.x() - dialog->frameGeometry().width(), at.y());
    KeepLeftOnDesktop(dialog, std::max(0, at.x() - dialog->frameGeometry().width()));
    KeepTopOnDesktop(dialog, at.y());
    dialog->exec();
    // A null pointer means the dialog was destroyed while it ran, so neither the page nor the item
    // may be touched.
    if (!dialog)
        return;
    delete dialog;
    item->Sync();
    Canvas->update();
}

void TSetupTicket::SetupExecute() {
    Dragging = false;
    ScrollIntoView();
    // A single element opens its full dialog. Several elements get one font for all their texts,
    // starting from the font of the first text in Selected.
    if (Selected.size() == 1) {
        EditElement(Selected.first());
        return;
    }
    QList<TDesignElement*> texts;
    for (TDesignElement* item : Selected)
        if (!item->Element().IsPicture())
            texts.append(item);
    if (texts.isEmpty())
        return;
    const std::optional<TTextFont> font =
        FontChooser()(this, FontOf(static_cast<TMyLabel&>(texts.first()->Element())));
    // An empty result means the font choice was cancelled.
    if (!font)
        return;
    for (TDesignElement* item : texts) {
        SetFont(static_cast<TMyLabel&>(item->Element()), *font);
        item->Sync();
    }
    Canvas->update();
}

void TSetupTicket::DeleteExecute() {
    Dragging = false;
    // A copy, because ClearSelection empties Selected before the items are deleted.
    const QList<TDesignElement*> doomed = Selected;
    ClearSelection();
    for (TDesignElement* item : doomed) {
        std::erase(Items, item);
        delete item;
    }
    Canvas->update();
}

void TSetupTicket::SnapExecute() {
    // Grid 1 makes Snap return every position unchanged.
    Grid = Snap->isChecked() ? 10 : 1;
}

void TSetupTicket::NewTextExecute() {
    Dragging = false;
    ClearSelection();
    // A bold Arial 13 text placed at the insertion point. The constructor takes the top before the
    // left.
    TDesignElement* item = AddElement(
        std::make_unique<TMyLabel>(u"Arial"_s, 13, true, false, u"Text"_s, QString(),
                                   InsertionPoint.y(), InsertionPoint.x(), int(TMyLabel::Normal)));
    Select(item);
    EditElement(item);
}

void TSetupTicket::NewImageExecute() {
    Dragging = false;
    const QString file = PictureChooser()(this, ProgramFolder() + u"/Obrázky"_s);
    if (file.isEmpty())
        return;
    // Created with zero stored size. MaximizeExecute below gives it the page width.
    auto image = std::make_unique<TMyImage>(0, 0, InsertionPoint.y(), InsertionPoint.x(), file);
    if (!image->IsLoaded()) {
        Prompt().Inform(u"Obrázek \"%1\" nelze načíst."_s.arg(file));
        return;
    }
    // The selection is cleared only after the picture has loaded, so a failed choice leaves the
    // page as it was.
    ClearSelection();
    TDesignElement* item = AddElement(std::move(image));
    Select(item);
    MaximizeExecute();
    EditElement(item);
}

// Takes the plain TDesignEdits functions on an element, then resyncs each widget and redraws the
// handles.
void TSetupTicket::ForSelected(void (*edit)(TMyElement&)) {
    for (TDesignElement* item : Selected) {
        edit(item->Element());
        item->Sync();
    }
    Canvas->update();
}

void TSetupTicket::CenterExecute() {
    ForSelected(TDesignEdits::Center);
    AlignButton->setDefaultAction(Center);
}

void TSetupTicket::LeftExecute() {
    ForSelected(AlignLeft);
    AlignButton->setDefaultAction(Left);
}

void TSetupTicket::RightExecute() {
    ForSelected(AlignRight);
    AlignButton->setDefaultAction(Right);
}

void TSetupTicket::MaximizeExecute() {
    ForSelected(Stretch);
}

void TSetupTicket::CopyObjectExecute() {
    TElementRefs selection;
    for (const TDesignElement* item : Selected)
        selection.push_back(&item->Element());
    Copy(selection);
    UpdateActions();
}

void TSetupTicket::PasteObjectExecute() {
    // Pasting replaces the selection: the selected elements are deleted, and the pasted ones,
    // placed at the insertion point, become the new selection.
    DeleteExecute();
    for (auto& element : Paste(InsertionPoint))
        Select(AddElement(std::move(element)));
}

void TSetupTicket::SelectAllExecute() {
    for (TDesignElement* item : Items)
        Select(item);
}

void TSetupTicket::PreviewExecute() {
    Dragging = false;
    // A modal preview of the current layout filled with the sample values.
    TFormTicketPreview preview(Layout(), PreviewValues, this);
    preview.exec();
}

// --- repository

void TSetupTicket::AddRepositoryEntry(const QString& name, bool atTop) {
    // The repository entries currently in the menu, in their order, all above the separator.
    QList<QAction*> loads;
    for (QAction* action : LoadSaveMenu->actions())
        if (action->data().isValid())
            loads.append(action);
    auto* load = new QAction(LoadPrefix + name, LoadSaveMenu);
    load->setToolTip(u"Načtení lístku pro další použití"_s);
    load->setData(name);
    connect(load, &QAction::triggered, this, [this, name] { LoadTicketExecute(name); });
    // Above the other names or below them, and always above the fixed items.
    QAction* before =
        atTop && !loads.isEmpty() ? loads.first() : LoadSaveMenu->actions().at(int(loads.size()));
    LoadSaveMenu->insertAction(before, load);

    auto* remove = new QAction(DeletePrefix + name, DeleteMenu);
    remove->setToolTip(u"Smazání lístku"_s);
    remove->setData(name);
    connect(remove, &QAction::triggered, this, [this, name] { DeleteTicketExecute(name); });
    const QList<QAction*> removes = DeleteMenu->actions();
    // This menu holds only names, so a null position appends the entry at the end.
    DeleteMenu->insertAction(atTop && !removes.isEmpty() ? removes.first() : nullptr, remove);
}

void TSetupTicket::RemoveRepositoryEntry(const QString& name) {
    // The store's key names ignore case. The entry being run may be the one removed: it leaves
    // the menu now and is deleted once its signal is done.
    for (QMenu* menu : {LoadSaveMenu, DeleteMenu})
        for (QAction* action : menu->actions())
            if (action->data().isValid() &&
                action->data().toString().compare(name, Qt::CaseInsensitive) == 0) {
                menu->removeAction(action);
                action->deleteLater();
            }
}

void TSetupTicket::DeleteAllTicketExecute() {
    // With no saved tickets there is nothing to pop up.
    if (DeleteMenu->isEmpty())
        return;
    // Opened just below the load and save button.
    DeleteMenu->popup(LoadSaveButton->mapToGlobal(QPoint(0, LoadSaveButton->height())));
}

void TSetupTicket::SaveTicketExecute() {
    TFormSetupTicketSave dialog(this);
    dialog.move(CenteredLeft(dialog.sizeHint().width()), CenteredTop(dialog.sizeHint().height()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.TicketName->currentText().trimmed();
    // An empty name is ignored without a message.
    if (name.isEmpty())
        return;
    if (!TTicketsRepository::IsValidName(name)) {
        Prompt().Inform(u"Jméno lístku nesmí obsahovat znaky \\ ani /."_s);
        return;
    }
    // Elements outside the page are selected and reported, and nothing is saved.
    if (!CheckInside())
        return;
    QList<int> outside;
    if (!TTicketsRepository::Save(name, Layout(), &outside)) {
        Prompt().Inform(u"Lístek se nepodařilo uložit."_s);
        return;
    }
    // Removing the entry first, ignoring case, and adding it again moves the name to the top
    // without a duplicate.
    RemoveRepositoryEntry(name);
    AddRepositoryEntry(name, true);
}

void TSetupTicket::LoadTicketExecute(const QString& name) {
    Dragging = false;
    // The current elements are replaced by the loaded ticket, and unsaved changes are lost.
    RemoveAll();
    ReadLayout(TTicketsRepository::KeyPath(name));
    UpdateActions();
}

void TSetupTicket::DeleteTicketExecute(const QString& name) {
    Dragging = false;
    // On failure the menus keep the entry.
    if (!TTicketsRepository::Remove(name)) {
        Prompt().Inform(u"Lístek „%1“ se nepodařilo smazat."_s.arg(name));
        return;
    }
    RemoveRepositoryEntry(name);
}
