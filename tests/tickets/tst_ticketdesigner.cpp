// The ticket designer in the setup window, driven through its mouse, menus, tool bar and dialogs
// offscreen; screenshots are kept among the build's artefacts.
#include "editors/pagefixture.h"
#include "support/dialogs.h"
#include "support/ink.h"

#include "engine/connectnode.h"
#include "tickets/designer/designedits.h"
#include "tickets/designer/setupticket.h"
#include "tickets/designer/setupticketdialogs.h"
#include "tickets/ticketnodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace TDesignEdits;

namespace {

// Confirms the next dialog of the class as it stands.
template <class D> void AcceptDialog() {
    OnDialog<D>([](D* d) { d->BOk->click(); });
}

QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* a : actions)
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

QAction* ActionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A picture of black bars in the program's picture folder.
QString MakePicture(const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); x += 8)
            for (int k = 0; k < 4 && x + k < size.width(); ++k)
                image.setPixel(x + k, y, qRgb(0, 0, 0));
    const QString file = AbsoluteFromProgram(u"Obrázky/"_s + name);
    QDir().mkpath(QFileInfo(file).path());
    image.save(file, "BMP");
    return file;
}

void Shot(QWidget* widget, const QString& name) {
    QApplication::processEvents();
    widget->grab().save(ArtifactPath(u"ticket-designer-"_s + name));
}

struct TDesigner {
    TDesigner() {
        PrepareProgramFolder(); // the shipped ticket font and pictures
        Page.Form->resize(1100, 720);
        Page.Form->show();
        Open(Page.Queue(1)->TicketLayout);
    }
    ~TDesigner() {
        FontChooser() = Font;
        TSetupTicket::PictureChooser() = Pictures;
    }
    // The node's page, made afresh from the store.
    TSetupTicket* Open(TSetupNode* node) {
        Page.Form->SelectNode(Page.Tree.ConnectNode);
        Designer = Page.Open<TSetupTicket>(node);
        return Designer;
    }
    TMyElement& Element(int index) const {
        return Designer->Elements().at(size_t(index))->Element();
    }
    TDesignElement* Item(int index) const { return Designer->Elements().at(size_t(index)); }
    QToolButton* ToolButton(QAction* action) const {
        auto* bar = Designer->findChild<QToolBar*>(u"ToolBar"_s);
        return qobject_cast<QToolButton*>(bar->widgetForAction(action));
    }
    // A mouse event at a point of the canvas, delivered to the element (or canvas) under it.
    void Mouse(QEvent::Type type, QWidget* target, QPoint canvasPoint, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint local = target->mapFrom(Designer->Canvas, canvasPoint);
        QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }
    void Click(TDesignElement* item, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint at = item->geometry().center();
        Mouse(QEvent::MouseButtonPress, item, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, item, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Presses on the element, moves the mouse through the canvas offsets, releases.
    void Drag(TDesignElement* item, const QList<QPoint>& offsets) {
        const QPoint start = item->geometry().topLeft() + QPoint(2, 2);
        Mouse(QEvent::MouseButtonPress, item, start, Qt::LeftButton, Qt::LeftButton);
        for (const QPoint& offset : offsets)
            Mouse(QEvent::MouseMove, item, start + offset, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, item, start + offsets.last(), Qt::LeftButton,
              Qt::NoButton);
    }
    void RightClickCanvas(QPoint at) {
        QTest::mouseClick(Designer->Canvas, Qt::RightButton, {}, at);
        for (QMenu* menu : {Designer->CanvasMenu, Designer->ElementMenu})
            menu->close();
    }
    // A picture element added through the tool bar, confirmed in its dialog.
    TDesignElement* AddPicture(const QString& file, int width) {
        TSetupTicket::PictureChooser() = [file](QWidget*, const QString&) { return file; };
        OnDialog<TSetupTicketImage>([width](TSetupTicketImage* d) {
            d->Proportional->setChecked(true);
            d->EditWidth->clear();
            QTest::keyClicks(d->EditWidth, QString::number(width));
            Shot(d, u"picture-dialog"_s);
            d->BOk->click();
        });
        ToolButton(Designer->NewImage)->click();
        return Designer->Elements().back();
    }

    TPageFixture Page;
    TSetupTicket* Designer = nullptr;
    TFontChooser Font = FontChooser();
    std::function<QString(QWidget*, const QString&)> Pictures = TSetupTicket::PictureChooser();
};

} // namespace

class TstTicketDesigner : public QObject {
    Q_OBJECT
private slots:
    // The page opens with the stored layout or the node's default, the saved names in the
    // drop-down menu in their listed order, and the tool bar's actions in their starting state.
    void opensLayoutAndRepository() {
        TDesigner d;
        TElementList one;
        one.push_back(std::make_unique<TMyLabel>(u"Arial"_s, 13, true, false, u"Uloženo"_s,
                                                 QString(), 5, 5, 0));
        QList<int> outside;
        for (const QString& name : {u"Chřipka"_s, u"Běžný"_s, u"Akce"_s})
            QVERIFY(TTicketsRepository::Save(name, one, &outside));
        TSetupTicket* page = d.Open(d.Page.Queue(1)->TicketLayout);
        QCOMPARE(int(page->Elements().size()), 5);
        const auto& first = static_cast<const TMyLabel&>(d.Element(0));
        QCOMPARE(first.Caption(), u"Vítejte v naší lobraně"_s);
        QCOMPARE(static_cast<const TMyLabel&>(d.Element(2)).Caption(), u"Jste 999. ve frontě"_s);
        QCOMPARE(d.Item(0)->geometry(), QRect(22, 0, first.Width(), first.Height()));

        QStringList loads;
        QStringList deletes;
        for (const QString& name : TTicketsRepository::Names()) {
            loads << u"Načtení lístku "_s + name;
            deletes << u"Smazání lístku "_s + name;
        }
        QCOMPARE(Texts(page->LoadSaveMenu->actions()),
                 loads + QStringList({u"Uložení lístku"_s, u"Smazání lístku"_s}));
        QCOMPARE(Texts(page->DeleteMenu->actions()), deletes);
        QCOMPARE(page->Grid, 10);
        QVERIFY(page->Snap->isChecked());
        QVERIFY(page->Selection().isEmpty());
        QVERIFY(!page->Setup->isEnabled());
        QVERIFY(!page->Delete->isEnabled());
        QCOMPARE(page->Delete->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(page->NewImage->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
        QCOMPARE(page->Maximize->toolTip(), u"Roztažení prvku na šířku stránky"_s);
        QCOMPARE(Texts(page->CanvasMenu->actions()),
                 (QStringList{u"Přidání textu"_s, u"Přidání obrázku"_s, u"Vložit"_s,
                              u"Uložení lístku"_s}));
        Shot(d.Page.Form.get(), u"ticket"_s);

        // A stored layout comes back as stored; the refusal node has its own default.
        TQueueNode* queue = d.Page.Queue(2);
        queue->UnabledAction = 1;
        queue->UpdateTicketNodes();
        page = d.Open(queue->DenyLayout);
        QCOMPARE(static_cast<const TMyLabel&>(d.Element(0)).Caption(), u"Dnes vás již bohužel"_s);
    }

    // Every action with its caption, hint and shortcut, and the element menu in its order.
    void actions() {
        TDesigner d;
        const auto all = d.Designer->findChildren<QAction*>();
        const auto row = [&](const char* caption, const char* hint, QKeySequence keys) {
            const QString text = QString::fromUtf8(caption);
            const auto it =
                std::find_if(all.begin(), all.end(), [&](QAction* a) { return a->text() == text; });
            QVERIFY2(it != all.end(), caption);
            QCOMPARE((*it)->toolTip(), QString::fromUtf8(hint));
            QCOMPARE((*it)->shortcut(), keys);
        };
        row("Nastavit", "Nastavení vlastností prvku", QKeySequence(Qt::CTRL | Qt::Key_E));
        row("Odstranit", "Odstranění prvku", QKeySequence(Qt::Key_Delete));
        row("Rozmisťování", "Rozmisťování prvků ve skocích", {});
        row("Přidání textu", "Přidání textového prvku", QKeySequence(Qt::Key_Insert));
        row("Přidání obrázku", "Přidání obrázku", QKeySequence(Qt::CTRL | Qt::Key_Insert));
        row("Uložení lístku", "Ukládání lístků pro další použití", {});
        row("Centrování", "Centrování prvku", QKeySequence(Qt::CTRL | Qt::Key_S));
        row("Zarovnání vlevo", "Zarovnání prvku vlevo", QKeySequence(Qt::CTRL | Qt::Key_L));
        row("Zarovnání vpravo", "Zarovnání prvku vpravo", QKeySequence(Qt::CTRL | Qt::Key_R));
        row("Roztažení", "Roztažení prvku na šířku stránky", QKeySequence(Qt::CTRL | Qt::Key_M));
        row("Smazání lístku", "Vyberte lístek ke smazání", {});
        row("Kopírovat", "Kopírovat", QKeySequence(Qt::CTRL | Qt::Key_C));
        row("Vložit", "Vložit", QKeySequence(Qt::CTRL | Qt::Key_V));
        row("SelectAll", "SelectAll", QKeySequence(Qt::CTRL | Qt::Key_A));
        d.Click(d.Item(0));
        QCOMPARE(Texts(d.Designer->ElementMenu->actions()),
                 (QStringList{u"Centrování"_s, u"Zarovnání vlevo"_s, u"Zarovnání vpravo"_s,
                              u"Roztažení"_s, u"Nastavit text"_s, u"Kopírovat"_s, u"Vložit"_s,
                              u"Uložení lístku"_s, u"Odstranit text"_s}));
    }

    // A new text goes where the canvas was last clicked with the right button; a tool-bar
    // button puts it at the corner.
    void newTextAtInsertionPoint() {
        TDesigner d;
        d.RightClickCanvas(QPoint(100, 200));
        QCOMPARE(d.Designer->InsertionPoint, QPoint(100, 200));
        AcceptDialog<TSetupTicketText>();
        ActionNamed(d.Designer->CanvasMenu, u"Přidání textu"_s)->trigger();
        const auto& added = static_cast<const TMyLabel&>(d.Designer->Elements().back()->Element());
        QCOMPARE(QPoint(added.Left, added.Top), QPoint(100, 200));
        QCOMPARE(added.Caption(), u"Text"_s);
        QCOMPARE(FontOf(added).Name, u"Arial"_s);
        QCOMPARE(FontOf(added).Size, 13);
        QVERIFY(added.Bold);
        QCOMPARE(d.Designer->Selection(), QList{d.Designer->Elements().back()});

        AcceptDialog<TSetupTicketText>();
        d.ToolButton(d.Designer->NewText)->click();
        QCOMPARE(int(d.Designer->Elements().size()), 7);
        const TMyElement& second = d.Designer->Elements().back()->Element();
        QCOMPARE(QPoint(second.Left, second.Top), QPoint(0, 0));
    }

    // Dragging moves every selected element by the mouse's offset, onto the grid when it is on.
    void dragSnapsToGrid_data() {
        QTest::addColumn<bool>("grid");
        QTest::newRow("grid 10") << true;
        QTest::newRow("grid 1") << false;
    }
    void dragSnapsToGrid() {
        QFETCH(bool, grid);
        TDesigner d;
        if (!grid)
            d.ToolButton(d.Designer->Snap)->click();
        QCOMPARE(d.Designer->Grid, grid ? 10 : 1);
        d.Click(d.Item(1));
        d.Click(d.Item(2), Qt::ControlModifier);
        QCOMPARE(d.Designer->Selection().size(), 2);
        // "Příchod" starts at (39, 40), "Jste ..." at (71, 60).
        QList<QPoint> path;
        for (int step = 1; step <= 12; ++step)
            path << QPoint(3 * step, 2 * step);
        QList<QPoint> seen;
        TDesignElement* item = d.Item(1);
        const QPoint start = item->geometry().topLeft() + QPoint(2, 2);
        d.Mouse(QEvent::MouseButtonPress, item, start, Qt::LeftButton, Qt::LeftButton);
        for (const QPoint& offset : path) {
            d.Mouse(QEvent::MouseMove, item, start + offset, Qt::NoButton, Qt::LeftButton);
            for (int i : {1, 2})
                seen << QPoint(d.Element(i).Left, d.Element(i).Top);
        }
        d.Mouse(QEvent::MouseButtonRelease, item, start + path.last(), Qt::LeftButton,
                Qt::NoButton);
        if (grid) {
            for (const QPoint& p : seen)
                QVERIFY2(p.x() % 10 == 0 && p.y() % 10 == 0,
                         qPrintable(u"%1,%2"_s.arg(p.x()).arg(p.y())));
            QCOMPARE(QPoint(d.Element(1).Left, d.Element(1).Top), QPoint(80, 60));
            QCOMPARE(QPoint(d.Element(2).Left, d.Element(2).Top), QPoint(120, 80));
        } else {
            QCOMPARE(QPoint(d.Element(1).Left, d.Element(1).Top), QPoint(39 + 36, 40 + 24));
            QCOMPARE(QPoint(d.Element(2).Left, d.Element(2).Top), QPoint(71 + 36, 60 + 24));
        }
        QVERIFY(!d.Designer->Dragging);
        // A Ctrl-click that takes an element out of the selection does not drag the rest.
        const QPoint kept(d.Element(1).Left, d.Element(1).Top);
        TDesignElement* dropped = d.Item(2);
        const QPoint at = dropped->geometry().topLeft() + QPoint(2, 2);
        d.Mouse(QEvent::MouseButtonPress, dropped, at, Qt::LeftButton, Qt::LeftButton,
                Qt::ControlModifier);
        for (int step = 1; step <= 5; ++step)
            d.Mouse(QEvent::MouseMove, dropped, at + QPoint(step, step), Qt::NoButton,
                    Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(d.Designer->Selection(), QList{d.Item(1)});
        QCOMPARE(QPoint(d.Element(1).Left, d.Element(1).Top), kept);
    }

    // Copy takes the selection relative to its corner; paste replaces the selection with the
    // copies at the insertion point, and works on another queue's page too.
    void copyAndPaste() {
        TDesigner d;
        d.Click(d.Item(1));
        d.Click(d.Item(2), Qt::ShiftModifier);
        d.Designer->CopyObject->trigger();
        QVERIFY(d.Designer->PasteObject->isEnabled());
        d.RightClickCanvas(QPoint(50, 400));
        d.Click(d.Item(4));
        const QString replaced = static_cast<const TMyLabel&>(d.Element(4)).Caption();
        d.Designer->PasteObject->trigger();
        QCOMPARE(int(d.Designer->Elements().size()), 6);
        QStringList captions;
        for (const TDesignElement* item : d.Designer->Elements())
            captions << static_cast<const TMyLabel&>(item->Element()).Caption();
        QVERIFY(!captions.contains(replaced));
        // "Příchod" at (39, 40) and "Jste" at (71, 60): the group's corner goes to (50, 400).
        QCOMPARE(QPoint(d.Element(4).Left, d.Element(4).Top), QPoint(50, 400));
        QCOMPARE(QPoint(d.Element(5).Left, d.Element(5).Top), QPoint(82, 420));
        QCOMPARE(d.Designer->Selection().size(), 2);

        // The clipboard outlives the page.
        d.Open(d.Page.Queue(2)->TicketLayout);
        d.RightClickCanvas(QPoint(0, 500));
        d.Designer->PasteObject->trigger();
        QCOMPARE(int(d.Designer->Elements().size()), 7);
        QCOMPARE(static_cast<const TMyLabel&>(d.Element(6)).FirstText(), u"Jste"_s);
    }

    // The text dialog keeps the text inside the page: it shrinks while it is too long, grows back
    // to the chosen size when it gets shorter, and is cut from the end at the smallest size.
    void textDialogFits() {
        TDesigner d;
        QStringList seenSizes;
        OnDialog<TSetupTicketText>([&](TSetupTicketText* t) {
            auto& label = static_cast<TMyLabel&>(d.Designer->Elements().back()->Element());
            t->Edit->clear();
            QTest::keyClicks(t->Edit, u"Ordinace praktickeho lekare"_s);
            const int full = label.PointSize;
            QTest::keyClicks(t->Edit, u" pro dospele a dorost"_s);
            const int shrunk = label.PointSize;
            QVERIFY(label.Left + label.Width() <= DesignWidth);
            for (int i = 0; i < 21; ++i)
                QTest::keyClick(t->Edit, Qt::Key_Backspace);
            seenSizes << QString::number(full) << QString::number(shrunk)
                      << QString::number(label.PointSize);

            // At the smallest size a long text loses its end.
            FontChooser() = [](QWidget*, const TTextFont&) {
                return std::optional<TTextFont>(TTextFont{u"Arial"_s, 9, false, false});
            };
            t->FontButton->click();
            QCOMPARE(t->LabelFont->text(), u"Arial 9"_s);
            const QString typed = u"Prosíme, vyčkejte v čekárně, dokud se vaše číslo neobjeví "
                                  u"na obrazovce nad dveřmi ordinace"_s;
            // Pasted in one go.
            t->Edit->selectAll();
            t->Edit->insert(typed);
            QVERIFY(label.Left + label.Width() <= DesignWidth);
            QVERIFY2(typed.startsWith(label.FirstText()), qPrintable(label.FirstText()));
            QVERIFY(label.FirstText().size() < typed.size());
            QCOMPARE(t->Edit->text(), label.FirstText());
            TMyLabel longer = label;
            longer.SetFirstText(typed.left(label.FirstText().size() + 1));
            QVERIFY(longer.Left + longer.Width() > DesignWidth);

            // The number: its own font and sample, no texts; the row loses the last text.
            t->TypTextu->setCurrentIndex(TMyLabel::Number);
            emit t->TypTextu->activated(TMyLabel::Number);
            QCOMPARE(label.FontName, u"Out Line"_s);
            QCOMPARE(label.Caption(), u"999"_s);
            QCOMPARE(t->PevnyText->text(), u"999"_s);
            QVERIFY(t->EditPo->isVisibleTo(t));
            Shot(t, u"text-dialog"_s);
            t->TypTextu->setCurrentIndex(TMyLabel::Normal);
            emit t->TypTextu->activated(TMyLabel::Normal);
            QVERIFY(!t->EditPo->isVisibleTo(t));
            t->BOk->click();
        });
        d.Designer->NewText->trigger();
        QCOMPARE(seenSizes.value(0), u"13"_s);
        QVERIFY(seenSizes.value(1).toInt() < 13);
        QCOMPARE(seenSizes.value(2), u"13"_s);

        // "Zruš" puts the element back as it was.
        d.Click(d.Item(0));
        const auto& first = static_cast<const TMyLabel&>(d.Element(0));
        OnDialog<TSetupTicketText>([](TSetupTicketText* t) {
            QTest::keyClicks(t->Edit, u" a na shledanou"_s);
            t->EditTop->setText(u"300"_s);
            emit t->EditTop->editingFinished();
            t->BCancel->click();
        });
        d.Designer->Setup->trigger();
        QCOMPARE(first.Caption(), u"Vítejte v naší lobraně"_s);
        QCOMPARE(first.Top, 0);
        QCOMPARE(d.Item(0)->geometry().top(), 0);

        // OK on an element left as it was keeps it, even one dragged past the edge.
        d.ToolButton(d.Designer->Snap)->click();
        d.Drag(d.Item(0), {QPoint(60, 0)});
        QCOMPARE(first.Left, 82);
        AcceptDialog<TSetupTicketText>();
        d.Designer->Setup->trigger();
        QCOMPARE(first.Caption(), u"Vítejte v naší lobraně"_s);
        QCOMPARE(FontText(first), u"Arial 18 Tučné"_s);
        QCOMPARE(first.Left, 82);
    }

    // The text dialog: a double click opens it; positions are held inside the page while typed;
    // each kind fills in its texts and resets the font.
    void textDialogKindsAndLimits() {
        TDesigner d;
        const auto& label = static_cast<const TMyLabel&>(d.Element(1));
        QStringList seen;
        OnDialog<TSetupTicketText>([&](TSetupTicketText* t) {
            t->EditTop->clear();
            QTest::keyClicks(t->EditTop, u"700"_s);
            t->EditLeft->clear();
            QTest::keyClicks(t->EditLeft, u"300"_s);
            seen << t->EditTop->text() << t->EditLeft->text();
            t->EditLeft->setText(u"0"_s);
            emit t->EditLeft->editingFinished();
            for (int kind : {1, 2, 3, 5}) {
                t->TypTextu->setCurrentIndex(kind);
                emit t->TypTextu->activated(kind);
                seen << label.Caption() + u" | "_s + t->LabelFont->text();
            }
            t->BOk->click();
        });
        const QPoint at = d.Item(1)->geometry().center();
        d.Mouse(QEvent::MouseButtonPress, d.Item(1), at, Qt::LeftButton, Qt::LeftButton);
        d.Mouse(QEvent::MouseButtonRelease, d.Item(1), at, Qt::LeftButton, Qt::NoButton);
        d.Mouse(QEvent::MouseButtonDblClick, d.Item(1), at, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(seen.value(0), u"650"_s);
        QCOMPARE(seen.value(1), u"278"_s);
        QCOMPARE(seen.mid(2), (QStringList{u"Příchod 99.99.9999 v 99:99 | Arial 13 Tučné"_s,
                                           u"Jste 999. ve frontě | Arial 13 Tučné"_s,
                                           u"Přijdete na řadu  99:99-99:99 | Arial 13 Tučné"_s,
                                           u"Jste Jméno pacienta | Arial 13 Tučné"_s}));
        QCOMPARE(label.Top, 650);
        QCOMPARE(label.TextType(), int(TMyLabel::Identification));
    }

    // The picture dialog keeps the picture on the page while values are typed, follows the
    // picture's aspect when asked, and "Zruš" puts it back.
    void pictureDialog() {
        TDesigner d;
        TDesignElement* item = d.AddPicture(MakePicture(u"bars.bmp"_s, QSize(64, 32)), 64);
        auto& picture = static_cast<TMyImage&>(item->Element());
        QStringList seen;
        OnDialog<TSetupTicketImage>([&](TSetupTicketImage* p) {
            p->EditLeft->clear();
            QTest::keyClicks(p->EditLeft, u"250"_s);
            seen << p->EditLeft->text() << p->EditWidth->text();
            p->Proportional->setChecked(true);
            p->EditHeight->clear();
            QTest::keyClicks(p->EditHeight, u"10"_s);
            seen << p->EditWidth->text();
            emit p->EditHeight->editingFinished();
            seen << QString::number(picture.Width());
            p->BCancel->click();
        });
        d.Designer->Setup->trigger();
        QCOMPARE(seen, (QStringList{u"250"_s, u"38"_s, u"20"_s, u"20"_s}));
        QCOMPARE(QRect(picture.Left, picture.Top, picture.Width(), picture.Height()),
                 QRect(0, 0, 64, 32));
    }

    // Stretching: a text's size from its width (13 at width 100 gives 41), then made smaller
    // while wider than the page, and centred; a picture spans the page at its aspect.
    void stretch() {
        struct TFixedWidths : TMyLabel {
            using TMyLabel::TMyLabel;
            int Width() const override { return PointSize == 13 ? 100 : 20 + PointSize * 6; }
        };
        TFixedWidths text(u"Arial"_s, 13, true, false, u"Ahoj"_s, {}, 0, 5, 0);
        Stretch(text);
        QCOMPARE(text.PointSize, 41); // 20 + 41 * 6 = 266 fits
        QCOMPARE(text.Left, (288 - 266) / 2);
        struct TWider : TMyLabel {
            using TMyLabel::TMyLabel;
            int Width() const override { return PointSize == 13 ? 100 : PointSize * 8; }
        } wider(u"Arial"_s, 13, true, false, u"Ahoj"_s, {}, 0, 5, 0);
        Stretch(wider);
        QCOMPARE(wider.PointSize, 36); // 41 * 8 = 328 is too wide; 36 * 8 = 288 is not
        QCOMPARE(wider.Left, 0);

        TTestEnv env;
        TMyImage picture(64, 32, 10, 100, MakePicture(u"bars.bmp"_s, QSize(64, 32)));
        Stretch(picture);
        QCOMPARE(QRect(picture.Left, picture.Top, picture.Width(), picture.Height()),
                 QRect(0, 10, 288, 144));
    }

    // The element menu's edit and delete items name what is selected; with several texts the
    // edit sets only the texts' font.
    void menuCaptionsAndGroupFont() {
        TDesigner d;
        const QString file = MakePicture(u"bars.bmp"_s, QSize(64, 32));
        TDesignElement* first = d.AddPicture(file, 64);
        TMyElement& picture = first->Element();
        QCOMPARE(QRect(picture.Left, picture.Top, picture.Width(), picture.Height()),
                 QRect(0, 0, 64, 32));
        TDesignElement* second = d.AddPicture(file, 40);
        QCOMPARE(second->Element().Height(), 20);

        struct TCase {
            QList<TDesignElement*> Items;
            QString Edit;
            QString Delete;
            bool SetupOn;
        };
        const QList<TCase> cases{
            {{}, u"Nastavit"_s, u"Odstranit"_s, false},
            {{d.Item(0)}, u"Nastavit text"_s, u"Odstranit text"_s, true},
            {{first}, u"Nastavit obrázek"_s, u"Odstranit obrázek"_s, true},
            {{d.Item(0), d.Item(1)}, u"Nastavit texty"_s, u"Odstranit texty"_s, true},
            {{first, second}, u"Nastavit obrázky"_s, u"Odstranit obrázky"_s, false},
            {{d.Item(0), first, d.Item(1)}, u"Nastavit texty"_s, u"Odstranit prvky"_s, true},
        };
        for (const TCase& c : cases) {
            d.Designer->ClearSelection();
            for (TDesignElement* item : c.Items)
                d.Click(item, Qt::ControlModifier);
            QCOMPARE(d.Designer->SetupItem->text(), c.Edit);
            QCOMPARE(d.Designer->DeleteItem->text(), c.Delete);
            QCOMPARE(d.Designer->Setup->isEnabled(), c.SetupOn);
        }
        // Two texts and a picture are selected.
        const QRect pictureBefore(picture.Left, picture.Top, picture.Width(), picture.Height());
        FontChooser() = [](QWidget*, const TTextFont& font) {
            if (font.Name != u"Arial"_s || font.Size != 18)
                return std::optional<TTextFont>(); // the first selected text's font is offered
            return std::optional<TTextFont>(TTextFont{u"Out Line"_s, 20, false, true});
        };
        d.Designer->SetupItem->trigger();
        for (int i : {0, 1}) {
            const auto& label = static_cast<const TMyLabel&>(d.Element(i));
            QCOMPARE(FontText(label), u"Out Line 20 Kurzíva"_s);
        }
        QCOMPARE(FontText(static_cast<const TMyLabel&>(d.Element(2))), u"Arial 13 Tučné"_s);
        QCOMPARE(QRect(picture.Left, picture.Top, picture.Width(), picture.Height()),
                 pictureBefore);
        Shot(d.Page.Form.get(), u"selection"_s);

        // Deleting the three leaves the rest.
        d.Designer->DeleteItem->trigger();
        QCOMPARE(int(d.Designer->Elements().size()), 4);
        QVERIFY(d.Designer->Selection().isEmpty());
    }

    // Aligning every selected element, and the alignment button showing the one used last; the
    // page's keys work once the canvas was clicked.
    void alignAndKeys() {
        TDesigner d;
        QApplication::setActiveWindow(d.Page.Form.get());
        d.Click(d.Item(0));
        d.Click(d.Item(4), Qt::ShiftModifier);
        QTest::mouseClick(d.Item(4), Qt::LeftButton, Qt::ShiftModifier);
        QTest::mouseClick(d.Item(4), Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), d.Designer->Canvas);
        QTest::keyClick(d.Designer->Canvas, Qt::Key_R, Qt::ControlModifier);
        for (int i : {0, 4})
            QCOMPARE(d.Element(i).Left + d.Element(i).Width(), DesignWidth);
        QCOMPARE(d.Designer->AlignButton->defaultAction(), d.Designer->Right);
        d.Designer->Center->trigger();
        for (int i : {0, 4})
            QCOMPARE(d.Element(i).Left, (DesignWidth - d.Element(i).Width()) / 2);
        d.Designer->Left->trigger();
        QCOMPARE(d.Element(4).Left, 0);
        QCOMPARE(d.Designer->AlignButton->defaultAction(), d.Designer->Left);
        QTest::keyClick(d.Designer->Canvas, Qt::Key_Delete);
        QCOMPARE(int(d.Designer->Elements().size()), 3);
    }

    // A layout with an element off the canvas is not saved: neither under the node nor in the
    // repository; the offending element is selected and the stored layout stays.
    void refusesElementsOffCanvas() {
        TDesigner d;
        // The default layout fits the canvas and is stored as it stands.
        d.Page.Save();
        QCOMPARE(d.Page.Prompt.Asked, QStringList());
        QCOMPARE(ReadLayout(d.Page.Queue(1)->TicketLayout->KeyPath(), nullptr).Elements.size(),
                 size_t(5));
        const QByteArray stored = TPageFixture::Store();
        d.Drag(d.Item(3), {QPoint(-20, 0), QPoint(-40, 0)});
        QVERIFY(d.Element(3).Left < 0);
        d.Page.Prompt.Asked.clear();
        d.Page.Save();
        QCOMPARE(d.Page.Prompt.Asked, QStringList{u"Vybrané objekty jsou mimo rozsah"_s});
        QCOMPARE(d.Designer->Selection(), QList{d.Item(3)});
        QCOMPARE(TPageFixture::Store(), stored);

        OnDialog<TFormSetupTicketSave>([](TFormSetupTicketSave* s) {
            s->TicketName->setCurrentText(u"Mimo"_s);
            s->BOk->click();
        });
        d.Designer->SaveTicket->trigger();
        QVERIFY(!TTicketsRepository::Names().contains(u"Mimo"_s));

        // Back on the page, the save goes through and leaves no stale element keys.
        d.Click(d.Item(3));
        d.Designer->Delete->trigger();
        d.Page.Save();
        QCOMPARE(
            ReadLayout(d.Page.Queue(1)->TicketLayout->KeyPath(), BuildTicketLayout).Elements.size(),
            size_t(4));
    }

    // Save under a name (new names come first), load it into another queue, delete it.
    void repository() {
        TDesigner d;
        d.Click(d.Item(4));
        d.Designer->Delete->trigger();
        for (const QString& name : {u"Chřipka"_s, u"Očkování"_s}) {
            OnDialog<TFormSetupTicketSave>([name](TFormSetupTicketSave* s) {
                s->TicketName->setCurrentText(name);
                s->BOk->click();
            });
            d.Designer->SaveTicket->trigger();
        }
        QCOMPARE(Texts(d.Designer->DeleteMenu->actions()),
                 (QStringList{u"Smazání lístku Očkování"_s, u"Smazání lístku Chřipka"_s}));
        // A name with a backslash would make a key of its own below the repository.
        OnDialog<TFormSetupTicketSave>([](TFormSetupTicketSave* s) {
            s->TicketName->setCurrentText(u"A\\B"_s);
            s->BOk->click();
        });
        d.Designer->SaveTicket->trigger();
        QCOMPARE(TTicketsRepository::Names().size(), 2);

        TSetupTicket* other = d.Open(d.Page.Queue(2)->TicketLayout);
        QCOMPARE(int(other->Elements().size()), 5);
        ActionNamed(other->LoadSaveMenu, u"Načtení lístku Chřipka"_s)->trigger();
        QCOMPARE(int(other->Elements().size()), 4);
        d.Page.Save();
        QCOMPARE(
            ReadLayout(d.Page.Queue(2)->TicketLayout->KeyPath(), BuildTicketLayout).Elements.size(),
            size_t(4));

        ActionNamed(other->DeleteMenu, u"Smazání lístku Chřipka"_s)->trigger();
        QCOMPARE(TTicketsRepository::Names(), QStringList{u"Očkování"_s});
        QVERIFY(!ActionNamed(other->LoadSaveMenu, u"Načtení lístku Chřipka"_s));
        QVERIFY(!ActionNamed(other->DeleteMenu, u"Smazání lístku Chřipka"_s));
    }

    // The preview shows the layout as it stands, before it is saved; selecting an element below
    // the visible part scrolls the canvas to it.
    void previewOfUnsavedEdits() {
        TDesigner d;
        d.ToolButton(d.Designer->Snap)->click();
        d.Click(d.Item(0));
        d.Designer->CopyObject->trigger();
        d.RightClickCanvas(QPoint(20, 600));
        d.Designer->PasteObject->trigger();
        const TMyElement& pasted = d.Designer->Elements().back()->Element();
        QCOMPARE(pasted.Top, 600);
        QScrollBar* bar = d.Designer->Platno->verticalScrollBar();
        QCOMPARE(bar->value(),
                 pasted.Top + pasted.Height() - d.Designer->Platno->viewport()->height());
        QImage printed;
        OnDialog<TFormTicketPreview>([&](TFormTicketPreview* p) {
            printed = p->Printed;
            p->accept();
        });
        d.Designer->Preview->trigger();
        // The copy of the greeting prints at twice its place, near the end of the paper.
        QVERIFY(printed.height() > 1200 && printed.height() <= 1320);
        QVERIFY(Ink(printed, QRect(0, 1200, 576, 120)) > 500);
        QCOMPARE(Ink(printed, QRect(0, 600, 576, 590)), 0);
    }

    // A stored picture whose file is missing stays in the layout, shown as a frame, and a save
    // keeps it with its file.
    void keepsMissingPicture() {
        TDesigner d;
        const QString key = d.Page.Queue(1)->TicketLayout->KeyPath();
        TElementList layout;
        layout.push_back(std::make_unique<TMyLabel>(u"Arial"_s, 13, true, false, u"Dobrý den"_s,
                                                    QString(), 0, 0, 0));
        layout.push_back(std::make_unique<TMyImage>(100, 50, 40, 10,
                                                    MakePicture(u"logo.bmp"_s, QSize(100, 50))));
        QList<int> outside;
        QVERIFY(WriteLayout(key, layout, &outside));
        QVERIFY(QFile::remove(AbsoluteFromProgram(u"Obrázky/logo.bmp"_s)));
        d.Page.Prompt.Asked.clear();
        d.Open(d.Page.Queue(1)->TicketLayout);
        QCOMPARE(d.Page.Prompt.Asked.size(), 1);
        QCOMPARE(int(d.Designer->Elements().size()), 2);
        QCOMPARE(d.Item(1)->geometry(), QRect(10, 40, 100, 50));
        d.Drag(d.Item(0), {QPoint(20, 20)});
        d.Page.Save();
        TRegistry reg;
        QVERIFY(reg.OpenKey(key + u"\\001"_s, false));
        QCOMPARE(reg.ReadString(u"File"_s), u"Obrázky/logo.bmp"_s);
        QCOMPARE(reg.ReadInteger(u"Width"_s), 100);
    }

    // The preview prints the layout as it stands, for the sample candidate, dot for dot.
    void preview() {
        TDesigner d;
        d.Designer->PreviewValues.Number = 7;
        QImage printed;
        OnDialog<TFormTicketPreview>([&](TFormTicketPreview* p) {
            printed = p->Printed;
            Shot(p, u"preview"_s);
            p->accept();
        });
        d.ToolButton(d.Designer->Preview)->click();
        QCOMPARE(printed.width(), 576);
        TFormPrint form;
        form.Render(QString(), BuildTicketLayout, d.Designer->PreviewValues, false);
        QCOMPARE(printed.height(), form.UsedHeight);
        const QImage expected = form.Platno.copy(0, 0, 576, form.UsedHeight);
        if (printed.convertToFormat(QImage::Format_Grayscale8) !=
            expected.convertToFormat(QImage::Format_Grayscale8)) {
            printed.save(ArtifactPath(u"ticket-designer-preview-printed"_s));
            expected.save(ArtifactPath(u"ticket-designer-preview-expected"_s));
            QFAIL("the preview differs from the library's drawing");
        }
    }
};

QTEST_MAIN(TstTicketDesigner)
#include "tst_ticketdesigner.moc"
