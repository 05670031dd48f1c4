/*
 * Turns socket and lookup failures into a shared set of numbers, and those numbers into German
 * sentences. The two mapping functions take what Qt reported and return a code; TcpClient passes
 * that code, with the system's own wording, to SocketErrorText when it raises OnError. A code
 * found in the table gets its fixed sentence, and any other code falls back on the system's
 * wording. Nothing here keeps state, so calls may come in any order.
 */
#include "chat/socket_errors.h"

#include <array>
#include <utility>

namespace skav::chat {
namespace {

struct CodeText {
    int code;
    const char* text;  // UTF-8
};

// The codes Qt's errors map onto, and the ones a host is likely to meet.
constexpr std::array<CodeText, 23> kTexts{{
    {kErrInterrupted, "Der Vorgang wurde unterbrochen."},
    {kErrAccess, "Zugriff verweigert."},
    {kErrInvalidArgument, "Ungültiges Argument."},
    {kErrTooManyFiles, "Zu viele offene Dateien."},
    {kErrWouldBlock, "Das Netzwerk ist vorübergehend nicht verfügbar."},
    {kErrInProgress, "Der Vorgang läuft noch."},
    {kErrMessageTooLong, "Die Nachricht ist zu lang."},
    {kErrNotSupported, "Der Vorgang wird nicht unterstützt."},
    {kErrAddressInUse, "Die Adresse wird bereits verwendet."},
    {kErrAddressNotAvailable, "Die Adresse ist nicht verfügbar."},
    {kErrNetworkUnreachable, "Das Netzwerk ist nicht erreichbar."},
    {kErrConnectionAborted, "Die Verbindung wurde abgebrochen."},
    {kErrConnectionReset, "Die Verbindung wurde vom Server zurückgesetzt."},
    {kErrNoBuffers, "Kein Pufferspeicher mehr frei."},
    {kErrNotConnected, "Es besteht keine Verbindung."},
    {kErrTimedOut, "Zeitüberschreitung: Der Server antwortet nicht."},
    {kErrConnectionRefused, "Die Verbindung wurde abgelehnt."},
    {kErrHostUnreachable, "Der Server ist nicht erreichbar."},
    {kErrWrongState, "Falscher Verbindungszustand für diesen Vorgang."},
    {kErrHostNotFound, "Der Server wurde nicht gefunden."},
    {kErrTryAgain, "Der Servername konnte gerade nicht aufgelöst werden."},
    {kErrNoRecovery, "Die Namensauflösung ist fehlgeschlagen."},
    {kErrNoData, "Der Servername hat keine Adresse."},
}};

}  // namespace

// The table decides first: a code with a row there ignores `reason` entirely. Codes without a row,
// such as kErrUnknown, kErrNotSocket and kErrNetworkDown, go on to the fallback below.
QString SocketErrorText(int code, const QString& reason) {
    for (const auto& [number, text] : kTexts) {
        if (number == code) {
            // The umlauts take several bytes each in UTF-8, so the text has to be decoded as such.
            return QString::fromUtf8(text);
        }
    }
    // kErrNetworkDown is where Qt's unnamed network failures land: its reason
    // says more than any fixed text.
    const QString why = reason.trimmed();
    // Trimming comes first, so a reason of nothing but spaces counts as none.
    if (why.isEmpty()) {
        return code == kErrNetworkDown ? QStringLiteral("Das Netzwerk ist ausgefallen.")
                                       : QStringLiteral("Unbekannter Netzwerkfehler.");
    }
    QString text = QStringLiteral("Netzwerkfehler: ") + why;
    // Avoids a doubled full stop: "Foo" and "Foo." both end up as "Netzwerkfehler: Foo.", while
    // "Foo!" stays as it is.
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))) {
        text += QLatin1Char('.');
    }
    return text;
}

int SocketErrorCodeFor(QAbstractSocket::SocketError error, const QString& detail) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
        case E::ConnectionRefusedError:
            return kErrConnectionRefused;
        // TcpClient returns before asking for this one and lets its disconnected handler report
        // the close.
        case E::RemoteHostClosedError:
            return kErrConnectionReset;
        case E::HostNotFoundError:
            return kErrHostNotFound;
        case E::SocketAccessError:
            return kErrAccess;
        case E::SocketResourceError:
            return kErrTooManyFiles;
        case E::SocketTimeoutError:
            return kErrTimedOut;
        case E::DatagramTooLargeError:
            return kErrMessageTooLong;
        case E::NetworkError:
            // Qt reports ETIMEDOUT, ENETUNREACH and EHOSTUNREACH of a connect
            // all as NetworkError; only its text tells them apart.
            if (detail.contains(QLatin1String("timed out"), Qt::CaseInsensitive)) {
                return kErrTimedOut;
            }
            // Must come before the wider "unreachable" test, which would match this text too:
            // "Host unreachable" gives 10065, "Network unreachable" falls through to 10051.
            if (detail.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive)) {
                return kErrHostUnreachable;
            }
            if (detail.contains(QLatin1String("unreachable"), Qt::CaseInsensitive)) {
                return kErrNetworkUnreachable;
            }
            // An empty or unrecognised `detail` ends here. Adding a table row for this code would
            // hide the system's wording from the user.
            return kErrNetworkDown;
        case E::AddressInUseError:
            return kErrAddressInUse;
        case E::SocketAddressNotAvailableError:
            return kErrAddressNotAvailable;
        case E::UnsupportedSocketOperationError:
            return kErrNotSupported;
        case E::UnfinishedSocketOperationError:
            return kErrInProgress;
        case E::OperationError:
            return kErrNotConnected;
        case E::TemporaryError:
            return kErrWouldBlock;
        // kErrUnknown has no row either, so the reason is shown for these errors as well.
        default:
            return kErrUnknown;
    }
}

// Returns 0 for success, which PostGetHostEvent tests before it picks an address; a successful
// lookup without addresses becomes kErrNoData there, not here.
int LookupErrorCodeFor(QHostInfo::HostInfoError error) {
    switch (error) {
        case QHostInfo::NoError:
            return 0;
        case QHostInfo::HostNotFound:
            return kErrHostNotFound;
        default:
            // Qt folds "try again" and every other resolver failure together.
            return kErrTryAgain;
    }
}

}  // namespace skav::chat
