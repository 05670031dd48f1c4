#pragma once
// Socket error numbers and their texts. The numbers are the Windows Sockets
// codes the chat has always reported (10061 refused, 11001 host not found, ...);
// Qt's socket and lookup errors are mapped onto them so that hosts see the
// same numbers on every platform. The texts are German, for people; hosts show
// the text, not the number.

#include <QAbstractSocket>
#include <QHostInfo>
#include <QString>

namespace skav::chat {

enum SocketErrorCode : int {
    kErrUnknown = -1,
    kErrInterrupted = 10004,
    kErrAccess = 10013,
    kErrInvalidArgument = 10022,
    kErrTooManyFiles = 10024,
    kErrWouldBlock = 10035,
    kErrInProgress = 10036,
    kErrNotSocket = 10038,
    kErrMessageTooLong = 10040,
    kErrNotSupported = 10045,
    kErrAddressInUse = 10048,
    kErrAddressNotAvailable = 10049,
    kErrNetworkDown = 10050,
    kErrNetworkUnreachable = 10051,
    kErrConnectionAborted = 10053,
    kErrConnectionReset = 10054,
    kErrNoBuffers = 10055,
    kErrNotConnected = 10057,
    kErrTimedOut = 10060,
    kErrConnectionRefused = 10061,
    kErrHostUnreachable = 10065,
    kErrWrongState = 40006,
    kErrHostNotFound = 11001,
    kErrTryAgain = 11002,
    kErrNoRecovery = 11003,
    kErrNoData = 11004,
};

// The German text of a code. A code without a text of its own (and
// kErrUnknown) gives "Netzwerkfehler: " and `reason` (what the system said,
// such as the socket's errorString()), or "Unbekannter Netzwerkfehler." when
// there is none.
QString SocketErrorText(int code, const QString& reason = {});

// The code for a socket error that Qt reported. `detail` is the socket's
// errorString(), which tells apart the network failures Qt groups together
// (timed out, unreachable). A peer that closed is no error for the caller and
// maps to kErrConnectionReset only if it is reported as one.
int SocketErrorCodeFor(QAbstractSocket::SocketError error, const QString& detail = {});

// The code for a failed host name lookup.
int LookupErrorCodeFor(QHostInfo::HostInfoError error);

}  // namespace skav::chat
