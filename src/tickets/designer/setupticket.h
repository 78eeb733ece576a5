#pragma once

#include "engine/editors/setupframe.h"
#include "tickets/ticketlayout.h"

#include <QList>
#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMouseEvent;
class QScrollArea;
class QToolButton;
class TSetupTicket;

// One element on the design canvas: draws its model element at design scale and hands the
// mouse to the page.
class TDesignElement : public QWidget {
    Q_OBJECT
public:
    TDesignElement(std::unique_ptr<TMyElement> element, TSetupTicket* page, QWidget* canvas);
    TMyElement& Element() const { return *Model; }
    // Takes the model's position and size after it changed.
    void Sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::unique_ptr<TMyElement> Model;
    TSetupTicket* Page;
};

// The paper of 288 x 660 design pixels, with the selection's handles.
class TDesignCanvas : public QWidget {
    Q_OBJECT
public:
    TDesignCanvas(TSetupTicket* page, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TSetupTicket* Page;
};

// The designer of a ticket layout: the page of the three layout nodes of a queue. The layout is
// read from the node's key when the page opens and written back by "Ulož"; layouts can also be
// kept under a name in the repository and loaded into any queue.
class TSetupTicket : public TSetupFrame {
    Q_OBJECT
public:
    explicit TSetupTicket(QWidget* parent = nullptr);
    ~TSetupTicket() override;

    void LoadValues(TRegistry& key) override;
    // Refuses a layout with elements outside the canvas: they are selected and the user told.
    bool CheckValues() override;
    void SaveValues(TRegistry& key) override;

    // Elements in the order they were created, which is the stored order.
    const std::vector<TDesignElement*>& Elements() const { return Items; }
    const QList<TDesignElement*>& Selection() const { return Selected; }
    TElementRefs Layout() const;

    // Mouse handling of the elements and the canvas.
    void MouseDown(TDesignElement* item, QMouseEvent* event);
    void MouseMove(TDesignElement* item, QMouseEvent* event);
    void MouseUp(QMouseEvent* event);
    void MouseDblClick();
    void PlatnoMouseDown(QMouseEvent* event);
    // The tool-bar buttons for new elements place them at the canvas' corner.
    void ButtonsMouseDown();
    void ShowElementMenu(QPoint globalPos);
    void ShowCanvasMenu(QPoint globalPos);

    void SetupExecute();
    void DeleteExecute();
    void SnapExecute();
    void NewTextExecute();
    void NewImageExecute();
    void SaveTicketExecute();
    void CenterExecute();
    void LeftExecute();
    void RightExecute();
    void MaximizeExecute();
    void CopyObjectExecute();
    void PasteObjectExecute();
    void SelectAllExecute();
    void DeleteAllTicketExecute();
    void LoadTicketExecute(const QString& name);
    void DeleteTicketExecute(const QString& name);
    void PreviewExecute();

    void Select(TDesignElement* item);
    void Deselect(TDesignElement* item);
    void ClearSelection();
    void ScrollIntoView();

    QScrollArea* Platno;
    TDesignCanvas* Canvas;
    int Grid = 10;
    bool Dragging = false;
    QPoint DragStart; // on the element under the mouse
    QPoint InsertionPoint;
    // The candidate the preview prints for.
    TTicketValues PreviewValues;

    QAction* Setup;
    QAction* Delete;
    QAction* Snap;
    QAction* NewText;
    QAction* NewImage;
    QAction* SaveTicket;
    QAction* Center;
    QAction* Left;
    QAction* Right;
    QAction* Maximize;
    QAction* DeleteTicket;
    QAction* CopyObject;
    QAction* PasteObject;
    QAction* SelectAll;
    QAction* Preview;
    // The element menu's edit and delete items, captioned for what is selected.
    QAction* SetupItem;
    QAction* DeleteItem;
    QMenu* ElementMenu;
    QMenu* CanvasMenu;
    QMenu* LoadSaveMenu;
    QMenu* DeleteMenu;
    QToolButton* LoadSaveButton;
    QToolButton* AlignButton;

    // Picks a picture file in the folder; empty when the user cancels. Tests put their own here.
    static std::function<QString(QWidget* parent, const QString& folder)>& PictureChooser();

private:
    TDesignElement* AddElement(std::unique_ptr<TMyElement> element);
    void RemoveAll();
    void ReadLayout(const QString& keyPath);
    // Selects the elements outside the canvas and tells the user; true when there are none.
    bool CheckInside();
    void EditElement(TDesignElement* item);
    void ForSelected(void (*edit)(TMyElement&));
    void UpdateActions();
    void AddRepositoryEntry(const QString& name, bool atTop);
    void RemoveRepositoryEntry(const QString& name);

    std::vector<TDesignElement*> Items;
    QList<TDesignElement*> Selected;
};
