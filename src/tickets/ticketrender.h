#pragma once

#include "tickets/layoutcache.h"
#include "tickets/ticketlayout.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QStringList>

class TCandidate;

inline constexpr int TicketWidth = 576;
inline constexpr int TicketHeight = 1320;
// The print box command carries the length of the print data in 16 bits.
inline constexpr int PrintDataLimit = 65535;

// The print form: the off-screen ticket image and what is being drawn on it. The image is
// twice the design canvas; only its lines up to UsedHeight are printed.
class TFormPrint {
public:
    TFormPrint();

    // Draws a layout (the elements under layoutKey, the default layout when it has none or when
    // no key is given) for the values. Elements that cannot be read or whose picture cannot be
    // loaded are skipped and described in Problems, and the rest of the ticket is drawn; those
    // that cannot be read are also named in Unreadable, and such a ticket is not to be printed
    // (it could lack its number). The layout is read once and drawn from memory while its stored
    // values and picture files stay as they are.
    void Render(const QString& layoutKey, TLayoutBuilder defaultLayout, const TTicketValues& values,
                bool crossed);
    // Draws elements that are not stored (the designer's, as they stand) for the values; the
    // elements themselves are left as they are.
    void RenderElements(const TElementRefs& elements, const TTicketValues& values);
    // A blank ticket of 576 lines.
    void RenderBlank(bool crossed);

    // Drawing steps, in design values.
    void Clear();
    void DrawLabel(TMyLabel& label);
    void DrawPicture(const TMyImage& image);
    // Either of the two above.
    void Draw(TMyElement& element);
    // Both diagonals over the used height, 5 dots wide.
    void Cross();

    QImage Platno; // 576 x 1320, two colours: index 0 black, 1 white
    TTicketValues Values;
    int UsedHeight = 0;
    QStringList Problems;
    QStringList Unreadable; // key names of the elements that could not be read
    TLayoutCache Layouts;
};

struct TPrintJob {
    QByteArray Data;      // coded lines, DLE framed, ending 0x10 0x03
    int Lines = 0;        // lines coded
    int Mode = 1;         // 1 a ticket, 2 a crossed ticket
    QString Error;        // why the ticket cannot be sent; empty when it can
    QStringList Problems; // elements left out of the drawing
};

// Codes the first `lines` lines of a ticket image as print data (black ink, the last white run
// of a line left out, DLE framing). A code that fails or needs more than 65,535 bytes gives
// an error and no data.
TPrintJob EncodeTicket(const QImage& image, int lines, int mode);

// Draws and codes the candidate's ticket from its layout node, with its values at `now`;
// without a candidate a blank ticket. This is what a print box receives. A layout with an
// element that cannot be read gives an error and no data; a picture whose file is missing is
// left out and named in Problems.
TPrintJob MakeTicketPrintJob(TFormPrint& form, const TCandidate* candidate, bool crossed,
                             const QDateTime& now);

// Draws and codes elements as they stand for the values: what a print box would receive if the
// layout were stored.
TPrintJob MakeLayoutPrintJob(TFormPrint& form, const TElementRefs& elements,
                             const TTicketValues& values);

// Print data back to an image (index 0 black), for a look at what a printer would make; a null
// image with `error` set when the data is not sound.
QImage DecodePrintData(const QByteArray& data, QString* error);
