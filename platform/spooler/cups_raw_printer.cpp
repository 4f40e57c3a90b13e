/*
 * Lists the print queues of a CUPS server and sends finished printer data to one of them as a raw
 * job. Each call opens its own connection and closes it on return, so calls share nothing but the
 * server text. They block the calling thread while they wait on the network. Failures are not
 * thrown: they show as an empty list or as false.
 */
#include "platform/spooler/cups_raw_printer.h"

#include <memory>
#include <utility>

#include <cups/cups.h>

#include <QDebug>

namespace {

// Milliseconds here but seconds below, as the two CUPS calls expect.
constexpr int kCupsConnectMillis = 5000;
constexpr double kCupsIoSeconds = 30.0;
constexpr const char *kCupsJobName = "Ticket Velmora";

struct CupsHttpCloser
{
    void operator()(http_t *http) const { httpClose(http); }
};
struct CupsIppDeleter
{
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using CupsHttp = std::unique_ptr<http_t, CupsHttpCloser>;
using CupsIpp = std::unique_ptr<ipp_t, CupsIppDeleter>;

// Takes an empty text for the client's default server, a path starting with "/" for a local
// socket, or a host with an optional port. The result is empty when no connection was made.
CupsHttp connectToCups(const QString &server)
{
    QByteArray host;
    int port = ippPort();
    if (server.isEmpty()) {
        host = cupsServer();
    } else if (server.startsWith(QLatin1Char('/'))) {
        host = server.toUtf8();
    } else {
        const int colon = server.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        // Only a valid number after the last colon is split off: "printhost:8631" gives port 8631,
        // while "printhost:70000" is kept whole as the host, with the default port.
        const int parsed = colon > 0 ? server.mid(colon + 1).toInt(&ok) : 0;
        if (ok && parsed > 0 && parsed < 65536) {
            host = server.left(colon).toUtf8();
            port = parsed;
        } else {
            host = server.toUtf8();
        }
    }
    http_t *http = httpConnect2(host.constData(), port, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, kCupsConnectMillis, nullptr);
    if (http)
        httpSetTimeout(http, kCupsIoSeconds, nullptr, nullptr);
    return CupsHttp(http);
}

} // namespace

CupsRawPrinter::CupsRawPrinter(QString server) : m_server(std::move(server)) {}

QStringList CupsRawPrinter::printers()
{
    QStringList names;
    const CupsHttp http = connectToCups(m_server);
    if (!http)
        return names;
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    // cupsDoRequest frees the request.
    const CupsIpp response(cupsDoRequest(http.get(), request, "/"));
    // IPP statuses 0 to 2 are successes, the latter two with some attributes ignored or
    // conflicting.
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return names;
    // The answer repeats "printer-name" once for each queue, so the search continues from the last
    // match.
    for (ipp_attribute_t *attribute =
             ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
         attribute; attribute = ippFindNextAttribute(response.get(), "printer-name", IPP_TAG_NAME))
        names.append(QString::fromUtf8(ippGetString(attribute, 0, nullptr)));
    return names;
}

bool CupsRawPrinter::write(const QString &queue, const QByteArray &bytes)
{
    if (queue.isEmpty())
        return false;
    const CupsHttp http = connectToCups(m_server);
    if (!http) {
        qDebug().noquote() << QStringLiteral("[CupsRawPrinter] CUPS no responde: ") +
                                  QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    const QByteArray name = queue.toUtf8();
    char uri[HTTP_MAX_URI];
    char resource[HTTP_MAX_URI];
    // The queue name is escaped into the address: it cannot name another resource.
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", name.constData()) < HTTP_URI_STATUS_OK)
        return false;
    char scheme[32], user[256], host[256];
    int port = 0;
    // Splitting the address without decoding yields the resource with its escapes kept, as the
    // HTTP request needs it: the queue "Caja 1" becomes "/printers/Caja%201".
    if (httpSeparateURI(HTTP_URI_CODING_NONE, uri, scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return false;

    // cupsSendRequest, unlike cupsDoRequest, leaves the request to its caller, so it is owned
    // here.
    const CupsIpp request(ippNewRequest(IPP_OP_PRINT_JOB));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kCupsJobName);
    // The raw format makes CUPS pass the bytes on without converting them.
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 CUPS_FORMAT_RAW);

    // The document follows the request in chunks.
    http_status_t status =
        cupsSendRequest(http.get(), request.get(), resource, CUPS_LENGTH_VARIABLE);
    // CONTINUE means that the server is ready for the document; any other status skips the data
    // and ends in false.
    if (status == HTTP_STATUS_CONTINUE && !bytes.isEmpty())
        status = cupsWriteRequestData(http.get(), bytes.constData(), size_t(bytes.size()));
    // This also ends the chunked body before it waits for the answer, so it has to come after the
    // last data.
    const CupsIpp response(cupsGetResponse(http.get(), resource));
    // Both the transfer and the IPP answer must succeed. True means that CUPS accepted the job,
    // not that it has been printed.
    const bool sent = status == HTTP_STATUS_CONTINUE && response &&
                      ippGetStatusCode(response.get()) <= IPP_STATUS_OK_CONFLICTING;
    if (!sent)
        qDebug().noquote() << QStringLiteral("[CupsRawPrinter] CUPS rechazó el trabajo: ") +
                                  QString::fromUtf8(cupsLastErrorString());
    return sent;
}
