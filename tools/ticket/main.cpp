// lobrana-ticket: draws a queue's ticket layout for a sample candidate and writes what the
// printer would print as a PNG file, so a layout can be seen without a printer.
#include "engine/datetime.h"
#include "engine/helpers.h"
#include "tickets/ticketrender.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    // This must be set before the application object exists, so the tool draws without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"lobrana-ticket"_s);
    // The name and version feed the text printed by --version.
    QCoreApplication::setApplicationVersion(QStringLiteral(LOBRANA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Draws a queue's ticket layout for a sample candidate, codes it as the print box gets "
        "it, and writes the decoded ticket as a PNG file."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(u"config"_s, u"Configuration name."_s, u"NAME"_s);
    const QCommandLineOption queue(u"queue"_s, u"Queue number (default 1)."_s, u"N"_s, u"1"_s);
    const QCommandLineOption layout(u"layout"_s, u"ticket (default), deny or tomorrow."_s,
                                    u"KIND"_s, u"ticket"_s);
    const QCommandLineOption repository(
        u"repository"_s, u"Draw the layout saved under NAME in the repository instead."_s,
        u"NAME"_s);
    const QCommandLineOption number(u"number"_s, u"Ticket number (default 123)."_s, u"N"_s,
                                    u"123"_s);
    const QCommandLineOption position(u"position"_s, u"Position in the queue (default 3)."_s,
                                      u"N"_s, u"3"_s);
    const QCommandLineOption appointment(u"appointment"_s, u"\"Termín\" text."_s, u"TEXT"_s);
    const QCommandLineOption note(u"note"_s, u"\"Identifikace\" text."_s, u"TEXT"_s);
    const QCommandLineOption crossed(u"crossed"_s, u"Strike the ticket through."_s);
    const QCommandLineOption output(u"o"_s, u"Output PNG file (default ticket.png)."_s, u"FILE"_s,
                                    u"ticket.png"_s);
    parser.addOptions(
        {config, queue, layout, repository, number, position, appointment, note, crossed, output});
    // process() prints help or version, or reports an unknown option, and then exits by itself.
    parser.process(app);

    SetConfigurationName(parser.value(config));
    PrepareProgramFolder(); // the ticket font
    const QString kind = parser.value(layout);
    // Maps the --layout value to the name of the sub-key under the queue's key that holds that
    // layout.
    static const QHash<QString, QString> keys = {{u"ticket"_s, u"Ticket"_s},
                                                 {u"deny"_s, u"Deny Ticket"_s},
                                                 {u"tomorrow"_s, u"Tomorrow Ticket"_s}};
    // An unknown layout gets status 2, like any other command-line error.
    if (!keys.contains(kind)) {
        std::fprintf(stderr, "lobrana-ticket: unknown layout %s\n", qPrintable(kind));
        return 2;
    }
    // --repository replaces the queue and layout in choosing the key, but the layout kind still
    // picks the builder. A queue value that is not a number reads as 0 through toInt.
    const QString key = parser.isSet(repository)
                            ? TTicketsRepository::KeyPath(parser.value(repository))
                            : RootKeyPath() + u"\\Queues\\"_s +
                                  PadNumber3(parser.value(queue).toInt()) + u'\\' +
                                  keys.value(kind);

    TTicketValues values;
    values.Number = parser.value(number).toInt();
    values.Position = parser.value(position).toInt();
    // The arrival time is the moment of the run, so it changes from one run to the next.
    values.Arrival = TClock::NowNumber();
    values.Appointment = parser.value(appointment);
    values.Note = parser.value(note);
    TFormPrint form;
    // Only "deny" has its own builder; "tomorrow" is drawn with the ticket builder from its own
    // key.
    form.Render(key, kind == u"deny"_s ? BuildDenyLayout : BuildTicketLayout, values,
                parser.isSet(crossed));
    // Parts the renderer could not draw are listed, but the file is still written.
    for (const QString& problem : std::as_const(form.Problems))
        std::fprintf(stderr, "lobrana-ticket: left out: %s\n", qPrintable(problem));
    // The canvas is encoded as the printer receives it and then decoded again, so the PNG shows
    // what the print data holds, not the canvas.
    const TPrintJob job = EncodeTicket(form.Platno, form.UsedHeight, parser.isSet(crossed) ? 2 : 1);
    if (!job.Error.isEmpty()) {
        std::fprintf(stderr, "lobrana-ticket: %s\n", qPrintable(job.Error));
        return 1;
    }
    QString error;
    const QImage printed = DecodePrintData(job.Data, &error);
    // A decoding error or a failed save both give status 1. After a failed save the error text is
    // empty, so only the file name is shown.
    if (!error.isEmpty() || !printed.save(parser.value(output), "PNG")) {
        std::fprintf(stderr, "lobrana-ticket: cannot write %s %s\n",
                     qPrintable(parser.value(output)), qPrintable(error));
        return 1;
    }
    // On success, a summary of the print job goes to stdout.
    std::printf("%s: %d lines, %lld bytes of print data\n", qPrintable(parser.value(output)),
                job.Lines, qlonglong(job.Data.size()));
    return 0;
}
