// Designer figures: the redraw of the canvas while a selection of 20 elements is dragged, and the
// preview of a full layout (render, code and decode as the printer would, and show).
#include "engine/helpers.h"
#include "store/storepaths.h"
#include "tickets/designer/setupticket.h"
#include "tickets/designer/setupticketdialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct TFigures {
    double Median;
    double P99;
    double Max;
};

TFigures Figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back()};
}

void Send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, {});
    QApplication::sendEvent(target, &event);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("LOBRANA_HOME", dir.filePath(u"home"_s).toLocal8Bit());
    QApplication app(argc, argv);
    // The build's assets: the ticket font and the sample pictures.
    if (qEnvironmentVariableIsEmpty("LOBRANA_ASSETS"))
        qputenv("LOBRANA_ASSETS", (app.applicationDirPath() + u"/../assets"_s).toLocal8Bit());
    PrepareProgramFolder();

    // Twenty texts of the default kinds and sizes down the page, and the sample logo.
    TElementList layout;
    for (int i = 0; i < 20; ++i) {
        const bool number = i % 5 == 3;
        layout.push_back(std::make_unique<TMyLabel>(
            number ? u"Out Line"_s : u"Arial"_s, number ? 40 : 13 + i % 4, true, i % 3 == 1,
            number ? QString() : u"Řádek %1"_s.arg(i), number ? QString() : u"ano"_s, 10 + i * 27,
            5, number ? int(TMyLabel::Number) : 2 * (i % 2)));
    }
    layout.push_back(std::make_unique<TMyImage>(0, 0, 570, 44, u"Obrázky/Logo ordinace.bmp"_s));
    QList<int> outside;
    if (!TTicketsRepository::Save(u"bench"_s, layout, &outside))
        std::printf("the layout leaves the canvas (%d elements)\n", int(outside.size()));

    TSetupTicket page;
    page.resize(900, 700);
    page.show();
    page.LoadTicketExecute(u"bench"_s);
    page.SelectAll->trigger();
    page.Snap->trigger(); // grid 1: every move moves
    std::printf("designer: %d elements, %d selected\n", int(page.Elements().size()),
                int(page.Selection().size()));

    // Each frame: one mouse move handled, then the visible canvas with its elements drawn.
    TDesignElement* item = page.Elements().front();
    Send(item, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
    std::vector<double> frames;
    QElapsedTimer timer;
    QWidget* viewport = page.Platno->viewport();
    QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 400; ++i) {
        const int dx = (i / 20) % 2 ? -1 : 1;
        timer.start();
        Send(item, QEvent::MouseMove, {2 + dx, 2 + (i % 3 == 0 ? dx : 0)}, Qt::NoButton,
             Qt::LeftButton);
        viewport->render(&frame); // the visible canvas with every element, painted in full
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    Send(item, QEvent::MouseButtonRelease, {2, 2}, Qt::LeftButton, Qt::NoButton);
    std::printf("the first element ended at %d, %d\n", item->Element().Left, item->Element().Top);
    const TFigures drag = Figures(frames);
    std::printf("drag of %d selected elements, move + redraw: median %.2f ms, p99 %.2f ms, "
                "max %.2f ms over %d frames (goal < 16 ms)\n",
                int(page.Selection().size()), drag.Median, drag.P99, drag.Max, int(frames.size()));

    // The preview of the same full layout, as the staff open it.
    std::vector<double> previews;
    TTicketValues values;
    values.Number = 123;
    values.Position = 4;
    for (int i = 0; i < 30; ++i) {
        timer.start();
        TFormTicketPreview preview(page.Layout(), values, &page);
        previews.push_back(timer.nsecsElapsed() / 1e6);
        if (preview.Printed.isNull())
            std::printf("preview failed: %s\n", qPrintable(preview.Summary->text()));
    }
    const TFigures shown = Figures(previews);
    std::printf("preview of the full layout (render, code, decode, dialog): median %.2f ms, "
                "p99 %.2f ms, max %.2f ms over %d (goal < 50 ms)\n",
                shown.Median, shown.P99, shown.Max, int(previews.size()));
    return 0;
}
