#include "chat/socket_errors.h"

#include <array>
#include <utility>

namespace skav::chat {
namespace {

constexpr std::array<std::pair<int, const char*>, 44> kTexts{{
    {10004, "Interrupted function call."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Resource temporarily unavailable."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on nonsocket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10067, "Too many processes."},
    {10091, "Network subsystem is unavailable."},
    {10092, "Winsock.dll version out of range."},
    {10093, "Successful WSAStartup not yet performed."},
    {10101, "Graceful shutdown in progress."},
    {10107, "System call failure."},
    {10109, "Class type not found."},
    {11001, "Host not found."},
    {11002, "Nonauthoritative host not found."},
    {11003, "This is a nonrecoverable error."},
    {11004, "Valid name, no data record of requested type."},
}};

}  // namespace

QString SocketErrorText(int code) {
    if (code == kErrWrongState) {
        return QStringLiteral(
            "Wrong protocol or connection state for the requested transaction or "
            "request.");
    }
    for (const auto& [number, text] : kTexts) {
        if (number == code) {
            return QString::fromLatin1(text);
        }
    }
    return QStringLiteral("Unknown error.");
}

int SocketErrorCodeFor(QAbstractSocket::SocketError error, const QString& detail) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
        case E::ConnectionRefusedError:
            return kErrConnectionRefused;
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
            if (detail.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive)) {
                return kErrHostUnreachable;
            }
            if (detail.contains(QLatin1String("unreachable"), Qt::CaseInsensitive)) {
                return kErrNetworkUnreachable;
            }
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
        default:
            return kErrUnknown;
    }
}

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
