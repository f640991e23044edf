#pragma once

// Tells the interface thread when a handle of the request socket
// (app/request_socket.h) has something to take: a client waiting at the
// listener, or data on a connection. On Linux the handle is a descriptor to
// watch; on Windows a pipe has none, and its handle's event is waited on.
#include "app/request_socket.h"

#include <QObject>
#include <utility>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

namespace tavrik {

class RequestNotifier : public QObject {
public:
  RequestNotifier(int handle, QObject* parent) : QObject(parent) {
#ifdef Q_OS_WIN
    m_notifier = new QWinEventNotifier(RequestEvent(handle), this);
#else
    m_notifier = new QSocketNotifier(handle, QSocketNotifier::Read, this);
#endif
  }

  // `ready` runs on this object's thread each time the handle is ready, for
  // as long as the notifier is enabled and alive.
  template <typename Ready>
  void WhenReady(Ready ready) {
    connect(m_notifier, &Notifier::activated, this, std::move(ready));
  }

  void setEnabled(bool enabled) {
    m_notifier->setEnabled(enabled);
  }

private:
#ifdef Q_OS_WIN
  using Notifier = QWinEventNotifier;
#else
  using Notifier = QSocketNotifier;
#endif
  Notifier* m_notifier = nullptr;
};

}  // namespace tavrik
