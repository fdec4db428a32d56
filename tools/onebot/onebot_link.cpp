// The WebSocket client and server of the bridge, on Boost.Beast with one io_context.
#include "tools/onebot/onebot_link.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/onebot/access_token.h"
#include "tools/onebot/connection_roles.h"
#include "tools/onebot/descriptor_budget.h"
#include "tools/onebot/outbox.h"
#include "tools/onebot/refusal_tally.h"
#include "tools/onebot/retry_streak.h"
#include "tools/onebot/retry_waits.h"

namespace vexlo::onebot {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Socket = websocket::stream<beast::tcp_stream>;
using boost::system::error_code;

// A peer has this long to finish its handshake.
constexpr auto handshakeTime = std::chrono::seconds(10);
// Connections that have not finished their handshake; the oldest is closed for a new one.
constexpr std::size_t gateLimit = 64;
// The waits while accepting fails for want of descriptors, in milliseconds.
constexpr int firstAcceptPause = 50, longestAcceptPause = 5000;

// Every WebSocket, client or server, gets the same 10 s handshake and 120 s idle limit, with
// keep-alive pings. The read cap is 64 times the frame limit but never below 64 MiB: with the
// default 1 MiB limit, max(64 MiB, 64 MiB) gives 64 MiB, and with a 2 MiB limit it gives 128 MiB.
void prepareSocketOptions(Socket& socket, beast::role_type role, std::size_t frameLimit) {
  // Replies are small frames: send each at once rather than wait to gather more.
  error_code ignored;
  // If this option cannot be set, the error is dropped and the connection works as before, only
  // without no-delay.
  beast::get_lowest_layer(socket).socket().set_option(tcp::no_delay(true), ignored);
  // Starts from Beast's suggested values for the role, so fields not overridden below keep Beast's
  // per-role defaults.
  websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(role);
  timeouts.handshake_timeout = handshakeTime;
  timeouts.idle_timeout = std::chrono::seconds(120);
  timeouts.keep_alive_pings = true;
  socket.set_option(timeouts);
  // Frames over the limit are dropped by the connection itself; this only bounds what a peer can
  // make the bridge read before the connection is given up.
  socket.read_message_max(std::max<std::size_t>(frameLimit * 64, 64u * 1024 * 1024));
}

// Covers both the per-process limit (no_descriptors) and the system-wide limit on open files.
// Either one makes the accept loop pause instead of spinning.
bool outOfDescriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors ||
         ec == boost::system::errc::too_many_files_open_in_system;
}

// Used only in log lines. An empty X-Self-ID still yields a readable phrase.
std::string robotName(const std::string& robot) {
  return robot.empty() ? std::string("a robot without X-Self-ID") : "robot " + robot;
}

// Connection keeps a LinkImpl reference and calls into it, but LinkImpl is defined after
// Connection.
class LinkImpl;

// One open WebSocket connection: reads frames one at a time, writes queued texts one at a time.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Server-side constructor, given an already accepted socket. The ticket lives as long as the
  // Connection, so the connection's descriptor stays counted against the budget until the object
  // is destroyed.
  Connection(LinkImpl& link, Socket socket, std::string robot, ClientRole role,
             DescriptorBudget::Ticket ticket);
  // The connection of forward mode, before it is made.
  Connection(LinkImpl& link, asio::io_context& context);
  // LinkImpl and Gate use this to reach the TCP layer for connecting, options, handshakes and
  // closing.
  Socket& socket() { return socket_; }
  ConnectionRoles::Id id() const { return id_; }
  const std::string& robot() const { return robot_; }
  ClientRole role() const { return role_; }
  // What the implementation said when it refused us (a failure frame), else empty.
  const std::string& refusal() const { return refusal_; }
  // Sticky: it becomes true at the first frame that deliver() classifies as an event and never
  // resets. closed() uses it to pick the reason for reconnecting.
  bool sawEvent() const { return sawEvent_; }
  std::string description() const;
  // Called only after the connection is registered in open_ and roles_, so the first frame read
  // already finds the connection known to the link.
  void start();
  void send(std::string text);
  // Closes with a close frame once the text being written is out.
  void close();
  // Closes the socket at once (a peer that does not read gets no close frame).
  void abort();

 private:
  void read();
  void onRead(error_code ec);
  void write();
  void closeNow();

  // A plain reference, while async handlers keep the Connection alive through shared_from_this.
  // The LinkImpl therefore has to outlive every handler.
  LinkImpl& link_;
  Socket socket_;
  // Assigned from LinkImpl::nextId() by both constructors. It is the key in open_ and in roles_.
  ConnectionRoles::Id id_ = 0;
  std::string robot_;
  ClientRole role_ = ClientRole::universal;
  // In forward mode it is default-constructed and holds no budget share.
  DescriptorBudget::Ticket ticket_;
  // Collects one message across several async_read_some calls; it is emptied at each message end.
  beast::flat_buffer buffer_;
  // Its front is the text currently being written; it is popped only in the write handler.
  Outbox outbox_;
  // Keeps a single async_write in flight, as a Beast stream allows only one at a time.
  bool writing_ = false;
  // Once set, send() drops new texts without logging.
  bool closing_ = false;
  // True from the moment a message exceeds the frame limit until that message ends. Everything
  // read in between is thrown away.
  bool discarding_ = false;
  bool sawEvent_ = false;
  // Keeps the last non-empty refusal reported by deliver(). closed() uses it in connect mode to
  // explain the retry.
  std::string refusal_;
};

// A connection request to the server: read, checked, then refused or upgraded.
class Gate : public std::enable_shared_from_this<Gate> {
 public:
  Gate(LinkImpl& link, tcp::socket socket, DescriptorBudget::Ticket ticket);
  void start();
  // Closes the connection, whatever stage its handshake is at.
  void cancel();

 private:
  void onRequest(error_code ec);
  void refuse(http::status status, std::string why);

  LinkImpl& link_;
  // Owns the TCP socket and its timeout until the upgrade, when it is moved into the Connection's
  // Socket.
  beast::tcp_stream stream_;
  // Moved into the Connection on upgrade. Otherwise it leaves with the Gate.
  DescriptorBudget::Ticket ticket_;
  beast::flat_buffer buffer_;
  // Has an empty body, so only headers are read. The header limit is set in the constructor.
  http::request_parser<http::empty_body> parser_;
  std::string peer_;
  // Non-null only while the WebSocket accept is running, so cancel() knows which socket to close.
  std::shared_ptr<Connection> upgrading_;  // once the request was accepted
};

class LinkImpl final : public Link {
 public:
  // The signal set is registered on the context here, but it is only awaited once run() arms it.
  LinkImpl(LinkSettings settings, BridgeLog& log)
      : settings_(std::move(settings)),
        log_(log),
        budget_(DescriptorBudget::forLimit(settings_.descriptorLimit)),
        signals_(context_, SIGINT, SIGTERM) {
    // Runs whenever the budget takes back a ticket, but acts only while accept() is stalled for
    // want of one. It posts accept() to the io_context rather than calling it, so accepting
    // resumes from the event loop and not from inside whatever code returned the ticket.
    budget_.onReturn([this] {
      if (waitingForTicket_) {
        waitingForTicket_ = false;
        asio::post(context_, [this] { accept(); });
      }
    });
  }

  ~LinkImpl() override {
    // Tickets still held by handlers that never ran must not call back into a dead link.
    budget_.onReturn(nullptr);
  }

  // Posts the work so that roles_ and open_ are only touched on the io_context thread. robot is
  // copied and text moved into the handler, so the caller's objects may go away at once.
  void send(const std::string& robot, std::string text) override {
    asio::post(context_, [this, robot, text = std::move(text)]() mutable {
      const std::optional<ConnectionRoles::Id> id = roles_.sender(robot);
      // An unknown robot and an id whose connection has already left open_ are treated alike: the
      // text is dropped with an error line.
      const auto found = id ? open_.find(*id) : open_.end();
      if (found == open_.end()) {
        log_.error(settings_.mode == LinkSettings::Mode::connect
                       ? std::string("an action was not sent: no connection to the implementation")
                       : "an action was not sent: " + robotName(robot) +
                             " has no API or Universal connection");
        return;
      }
      found->second->send(std::move(text));
    });
  }

  // Blocks in context_.run() until no work is left. That happens when stop() has cancelled
  // everything and the last connection has closed, or when the 5 s safety timer calls
  // context_.stop(). The result is true in both cases.
  bool run(OnFrame onFrame) override {
    onFrame_ = std::move(onFrame);
    // Armed once. A cancelled wait (an error code) does not trigger stop().
    signals_.async_wait([this](error_code ec, int) {
      if (!ec) stop();
    });
    if (settings_.mode == LinkSettings::Mode::listen) {
      if (!listen()) return false;
    } else {
      attempt();
    }
    context_.run();
    return true;
  }

  // For connections and gates.
  BridgeLog& log() { return log_; }
  const LinkSettings& settings() const { return settings_; }
  bool stopping() const { return stopping_; }

  // first is taken before onFrame_ runs, because the caller updates sawEvent_ only after this
  // returns. In connect mode the first event on a connection ends the failure streak, and any
  // summary returned by streak_ is added to the log line.
  FrameOutcome deliver(Connection& connection, std::string_view text) {
    const bool first = !connection.sawEvent();
    FrameOutcome outcome = onFrame_(connection.robot(), text);
    if (outcome.event && first && settings_.mode == LinkSettings::Mode::connect) {
      const std::optional<std::string> again = streak_.worked();
      log_.info("connected to " + shownUrl(settings_.address) +
                (again ? " (" + *again + ")" : std::string()));
    }
    // In connect mode a refusal is not logged here; it is stored on the connection and reported by
    // closed() when it leads to a retry.
    if (!outcome.refusal.empty() && settings_.mode == LinkSettings::Mode::listen) {
      log_.error(connection.description() + " sent a failure that answers no action of ours: " +
                 outcome.refusal);
    }
    return outcome;
  }

  // The connection enters open_ before roles_.add, so the old connection it replaces can still be
  // found and closed. That old one later reaches closed(), where roles_.remove returns false, so
  // it ends quietly.
  void adopt(const std::shared_ptr<Connection>& connection, const std::string& peer) {
    if (stopping_) {
      connection->close();
      return;
    }
    open_[connection->id()] = connection;
    const std::optional<ConnectionRoles::Id> replaced =
        roles_.add(connection->robot(), connection->role(), connection->id());
    const std::string what = robotName(connection->robot()) + " (" +
                             roleName(connection->role()) + " connection)";
    if (replaced) {
      log_.info(what + " connected again from " + peer + "; its old connection is closed");
      if (const auto old = open_.find(*replaced); old != open_.end()) old->second->close();
    } else {
      log_.info(what + " connected from " + peer);
    }
    connection->start();
  }

  // Runs once per connection, from its read handler on the first read error. While stopping, each
  // close checks whether the last connection is gone so that run() can return.
  void closed(Connection& connection, const std::string& why) {
    open_.erase(connection.id());
    const bool current = roles_.remove(connection.id());
    if (stopping_) {
      finishIfIdle();
      return;
    }
    // A connection that was replaced was already logged when it was replaced, and it triggers no
    // retry.
    if (!current) return;  // a replaced connection
    // In connect mode every close leads to retry(). The message depends on whether an event
    // arrived, then on whether a refusal was stored, else on the raw close reason.
    if (settings_.mode == LinkSettings::Mode::connect) {
      if (connection.sawEvent()) {
        retry("the connection to " + shownUrl(settings_.address) + " was lost (" + why + ")");
      } else if (!connection.refusal().empty()) {
        retry("the implementation at " + shownUrl(settings_.address) +
              " refused the connection: " + connection.refusal());
      } else {
        retry("the connection to " + shownUrl(settings_.address) + " ended before any event (" +
              why + ")");
      }
    } else {
      log_.info("the " + connection.description() + " was closed (" + why + ")");
    }
  }

  // A refused request or failed handshake on the server, logged through the tally.
  void refused(const std::string& line) {
    // The tally decides which refusals get their own line. When one does, the summary interval is
    // restarted; expires_after cancels any earlier wait, whose handler returns on the error.
    if (std::optional<std::string> now = refusals_.refused(line)) {
      log_.error(*now);
      startRefusalInterval();
    }
  }

  // Drops expired entries from anywhere in the deque. A Gate expires when its last handler
  // releases it.
  void gateClosed() { std::erase_if(gates_, [](const std::weak_ptr<Gate>& g) { return g.expired(); }); }

  // Ids start at 1 and are never reused within a run.
  ConnectionRoles::Id nextId() { return ++lastId_; }

 private:
  // Forward mode: one attempt; a failure or a later loss waits and tries again, for ever.
  void attempt() {
    // Each attempt gets a fresh Connection, which replaces and drops the one from the failed
    // attempt before it. The member resolver is used so that stop() can cancel the lookup.
    pending_ = std::make_shared<Connection>(*this, context_);
    const SocketAddress& address = settings_.address;
    resolver_.async_resolve(address.host, address.port,
                            [this](error_code ec, tcp::resolver::results_type results) {
      // stop() resets pending_, so the handler must return before touching it.
      if (stopping_) return;
      if (ec) return retry("cannot find " + settings_.address.host + " (" + ec.message() + ")");
      auto& tcpStream = beast::get_lowest_layer(pending_->socket());
      // One 10 s limit covers connecting through all resolved endpoints, which async_connect tries
      // in order.
      tcpStream.expires_after(handshakeTime);
      tcpStream.async_connect(results, [this](error_code ec2, const tcp::endpoint& endpoint) {
        if (stopping_) return;
        if (ec2) {
          return retry("cannot connect to " + shownUrl(settings_.address) + " (" + ec2.message() +
                       ")");
        }
        handshake(endpoint);
      });
    });
  }

  void handshake(const tcp::endpoint& endpoint) {
    Socket& socket = pending_->socket();
    // The TCP timer is turned off because the WebSocket timeouts set next take over from here.
    beast::get_lowest_layer(socket).expires_never();
    prepareSocketOptions(socket, beast::role_type::client, settings_.frameLimit);
    socket.set_option(websocket::stream_base::decorator(
        [token = settings_.token](websocket::request_type& request) {
          request.set(http::field::user_agent, "vexlo-onebot");
          if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
        }));
    // Held by the handler so the response outlives the handshake and can be inspected after a
    // failure.
    auto response = std::make_shared<websocket::response_type>();
    const SocketAddress& address = settings_.address;
    // The Host header carries the port actually connected to.
    const std::string host = address.host + ":" + std::to_string(endpoint.port());
    socket.async_handshake(*response, host, address.path, [this, response](error_code ec) {
      if (stopping_) return;
      if (ec) {
        std::string why = ec.message();
        // A non-zero status means an HTTP reply was read. If it is not 101, the status replaces
        // Beast's message: a 401 reply gives "refused with HTTP 401".
        if (response->result_int() != 0 && response->result() != http::status::switching_protocols) {
          why = "refused with HTTP " + std::to_string(response->result_int());
        }
        return retry("the handshake with " + shownUrl(settings_.address) + " failed (" + why + ")");
      }
      log_.detail("the handshake with " + shownUrl(settings_.address) + " is done");
      // Moving leaves pending_ null, so stop() now reaches this connection through open_ rather
      // than as a pending one.
      std::shared_ptr<Connection> connection = std::move(pending_);
      open_[connection->id()] = connection;
      roles_.add(connection->robot(), connection->role(), connection->id());
      connection->start();
    });
  }

  // streak_ supplies the wait in seconds and, only for some failures, a line to log. timer_ is
  // shared with stop()'s safety net, and stop() cancels it first.
  void retry(const std::string& why) {
    if (stopping_) return;
    const RetryStreak::Next next = streak_.failed(why);
    if (next.line) log_.error(*next.line);
    timer_.expires_after(std::chrono::seconds(next.wait));
    timer_.async_wait([this](error_code ec) {
      if (!ec && !stopping_) attempt();
    });
  }

  // Reverse mode: accept connections until stopped.
  bool listen() {
    // Set up synchronously, so run() can return false at once. Only the first resolved endpoint is
    // used.
    const SocketAddress& address = settings_.address;
    error_code ec;
    tcp::resolver resolver(context_);
    const auto results = resolver.resolve(address.host, address.port, ec);
    if (!ec && results.empty()) ec = asio::error::host_not_found;
    if (!ec) {
      const tcp::endpoint endpoint = results.begin()->endpoint();
      acceptor_.open(endpoint.protocol(), ec);
      // Lets a restarted bridge bind again while old sockets of the port are still closing.
      if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
      if (!ec) acceptor_.bind(endpoint, ec);
      if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
      log_.error("cannot listen on " + shownUrl(address) + " (" + ec.message() + ")");
      return false;
    }
    log_.info("listening on " + shownUrl(address) + " (paths " + servedPaths(address) + ")");
    if (settings_.descriptorLimit) {
      log_.detail("the network may hold " + std::to_string(budget_.capacity()) + " of " +
                  std::to_string(*settings_.descriptorLimit) + " descriptors");
    }
    accept();
    return true;
  }

  // At most one accept is outstanding at a time. None are started while paused or after stop().
  // The ticket is taken before accepting, so the new socket's descriptor is counted the moment it
  // exists.
  void accept() {
    if (stopping_ || accepting_ || acceptPaused_) return;
    std::optional<DescriptorBudget::Ticket> ticket = budget_.take();
    if (!ticket) {
      // Every descriptor the network may hold is taken: a connection that has not finished its
      // handshake makes room, else the next one waits until a connection ends.
      waitingForTicket_ = true;
      if (!budgetFull_) {
        budgetFull_ = true;
        // Logged only at the start of a spell. budgetFull_ is cleared later in the accept handler.
        log_.error("all " + std::to_string(budget_.capacity()) +
                   " descriptors the network may hold are in use; new connections wait");
      }
      // Cancelling a gate that is still handshaking is the only way here to free a ticket at once.
      // The budget's return callback then restarts accept().
      closeOldestGate();
      return;
    }
    accepting_ = true;
    // The ticket travels in the handler. If the handler fails or is destroyed unrun, the ticket
    // goes with it.
    acceptor_.async_accept([this, ticket = std::move(*ticket)](error_code ec,
                                                               tcp::socket socket) mutable {
      accepting_ = false;
      if (stopping_) return;
      // This is what the pending accept gets when stop() closes the acceptor.
      if (ec == asio::error::operation_aborted) return;
      if (outOfDescriptors(ec)) return pauseAccepting(ec);
      if (pausedStreak_ > 0) {
        log_.info("accepting connections again");
        pausedStreak_ = 0;
        acceptWaits_.reset();
      }
      // The pressure is over once half the descriptors are free again: a new spell is logged.
      if (budgetFull_ && budget_.taken() <= budget_.capacity() / 2) budgetFull_ = false;
      // Any other accept error is logged at detail level only, and accepting goes on.
      if (ec) {
        log_.detail("cannot accept a connection (" + ec.message() + ")");
      } else {
        gateClosed();
        // Expired gates are pruned first, so only live gates count. The oldest is evicted before
        // the new one is added, keeping at most 64 tracked.
        if (gates_.size() >= gateLimit) closeOldestGate();
        auto gate = std::make_shared<Gate>(*this, std::move(socket), std::move(ticket));
        gates_.push_back(gate);
        gate->start();
      }
      accept();
    });
  }

  // Accepting failed for want of descriptors: wait a growing time, logged once per streak.
  void pauseAccepting(const error_code& ec) {
    // The wait comes from acceptWaits_, which is built with 50 and 5000 ms and reset on the first
    // successful accept. Only the first pause of a streak is logged.
    const int wait = acceptWaits_.next();
    if (pausedStreak_++ == 0) {
      log_.error("cannot accept connections (" + ec.message() + "); pausing, " +
                 std::to_string(wait) + " ms at first, longer while it lasts");
    }
    acceptPaused_ = true;
    acceptTimer_.expires_after(std::chrono::milliseconds(wait));
    // A cancelled timer, at stop(), clears the pause without resuming accept().
    acceptTimer_.async_wait([this](error_code timerError) {
      acceptPaused_ = false;
      if (!timerError) accept();
    });
  }

  // Pruning first makes the front a live gate, if any is left. The entry is popped whether or not
  // lock() succeeds.
  void closeOldestGate() {
    gateClosed();
    if (gates_.empty()) return;
    if (auto oldest = gates_.front().lock()) oldest->cancel();
    gates_.pop_front();
  }

  // Re-arms only while intervalEnded() yields a summary. A quiet interval ends the cycle until the
  // next refused line.
  void startRefusalInterval() {
    refusalTimer_.expires_after(std::chrono::seconds(RefusalTally::intervalSeconds));
    refusalTimer_.async_wait([this](error_code ec) {
      if (ec) return;
      if (std::optional<std::string> summary = refusals_.intervalEnded()) {
        log_.error(*summary);
        startRefusalInterval();
      }
    });
  }

  // Cancelling the timers and the resolver first keeps retries and accept pauses from starting new
  // work. The remaining tally summary is flushed. Then the acceptor, the pending forward socket,
  // the gates and the open connections are closed, in that order.
  void stop() {
    if (stopping_) return;
    stopping_ = true;
    log_.info("stopping");
    timer_.cancel();
    resolver_.cancel();
    acceptTimer_.cancel();
    refusalTimer_.cancel();
    if (std::optional<std::string> summary = refusals_.intervalEnded()) log_.error(*summary);
    error_code ignored;
    acceptor_.close(ignored);
    if (pending_) beast::get_lowest_layer(pending_->socket()).close();
    pending_.reset();
    for (const std::weak_ptr<Gate>& gate : gates_) {
      if (auto alive = gate.lock()) alive->cancel();
    }
    gates_.clear();
    // Iterates a copy, so nothing that erases from open_ can disturb the loop.
    std::map<ConnectionRoles::Id, std::shared_ptr<Connection>> open = open_;
    for (auto& [id, connection] : open) connection->close();
    // A safety net: a peer that never answers the close does not keep the bridge alive.
    timer_.expires_after(std::chrono::seconds(5));
    // timer_ is reused as the safety net after its retry wait was cancelled above.
    timer_.async_wait([this](error_code ec) {
      if (!ec) context_.stop();
    });
    // With no connections open, the net is cancelled at once and run() returns as soon as the
    // cancelled handlers finish.
    finishIfIdle();
  }

  // Cancelling the net removes the last work that would keep context_.run() going once the
  // connections are gone.
  void finishIfIdle() {
    if (open_.empty()) timer_.cancel();
  }

  LinkSettings settings_;
  BridgeLog& log_;
  OnFrame onFrame_;
  // Before the io_context: handlers that the io_context destroys may still hold tickets.
  DescriptorBudget budget_;
  asio::io_context context_;
  asio::signal_set signals_;
  tcp::resolver resolver_{context_};
  tcp::acceptor acceptor_{context_};
  // Serves both the reconnect wait and, after stop(), the 5 s safety net.
  asio::steady_timer timer_{context_};
  asio::steady_timer acceptTimer_{context_};
  asio::steady_timer refusalTimer_{context_};
  RetryStreak streak_;
  RetryWaits acceptWaits_{firstAcceptPause, longestAcceptPause};
  RefusalTally refusals_;
  // The forward connection while it resolves, connects and handshakes. It is null otherwise and
  // after stop().
  std::shared_ptr<Connection> pending_;
  // Owns each started connection. Their pending handlers also hold shared pointers.
  std::map<ConnectionRoles::Id, std::shared_ptr<Connection>> open_;
  ConnectionRoles roles_;
  ConnectionRoles::Id lastId_ = 0;
  // Weak pointers, so a gate lives exactly as long as its handlers. The front is the oldest.
  std::deque<std::weak_ptr<Gate>> gates_;
  bool stopping_ = false;
  bool accepting_ = false;
  bool acceptPaused_ = false;
  bool waitingForTicket_ = false;
  bool budgetFull_ = false;
  // Counts failed accepts in a row for want of descriptors. Zero means accepting is not paused.
  int pausedStreak_ = 0;
};

// Connection

Connection::Connection(LinkImpl& link, Socket socket, std::string robot, ClientRole role,
                       DescriptorBudget::Ticket ticket)
    : link_(link),
      socket_(std::move(socket)),
      id_(link.nextId()),
      robot_(std::move(robot)),
      role_(role),
      ticket_(std::move(ticket)) {}

// Forward-mode constructor: the socket is unconnected, the robot is empty, the role stays
// Universal, and the ticket is default-constructed.
Connection::Connection(LinkImpl& link, asio::io_context& context)
    : link_(link), socket_(context), id_(link.nextId()) {}

std::string Connection::description() const {
  return link_.settings().mode == LinkSettings::Mode::connect
             ? "connection to " + shownUrl(link_.settings().address)
             : std::string(roleName(role_)) + " connection of " + robotName(robot_);
}

void Connection::start() { read(); }

// Past the outbox bound the connection is aborted, not closed, since a peer that stops reading
// would never take a close frame. For example, with 256 texts already waiting, the 257th fails the
// push, and abort() follows.
void Connection::send(std::string text) {
  if (closing_) return;
  if (!outbox_.push(std::move(text))) {
    link_.log().error("the " + description() + " is closed: it reads too slowly (" +
                      std::to_string(outbox_.size()) + " actions wait to be sent)");
    abort();
    return;
  }
  // While a write is in flight, its handler picks up the newly queued text.
  if (!writing_) write();
}

// The front is written in place and popped only in the handler, so the buffer stays valid
// throughout the write.
void Connection::write() {
  writing_ = true;
  socket_.text(true);
  socket_.async_write(asio::buffer(outbox_.front()),
                      [self = shared_from_this()](error_code ec, std::size_t) {
    self->writing_ = false;
    // Guarded, because the outbox may be empty by the time the handler runs.
    if (!self->outbox_.empty()) self->outbox_.pop();
    // After an error everything queued is dropped and the write chain ends. The read side then
    // reports the close to the link.
    if (ec) {
      if (!self->closing_) self->link_.log().error("an action was not sent (" + ec.message() + ")");
      self->outbox_.clear();
      return;
    }
    // When closing, the close frame follows the text just written. Texts still queued behind it
    // are not written.
    if (self->closing_) self->closeNow();
    else if (!self->outbox_.empty()) self->write();
  });
}

// If a write is in flight, its handler issues the close frame when it completes.
void Connection::close() {
  if (closing_) return;
  closing_ = true;
  if (!writing_) closeNow();
}

// Closing the TCP socket makes pending reads and writes fail. The read handler then reports the
// end through link_.closed().
void Connection::abort() {
  // The text being written stays in the outbox until its write handler has run.
  closing_ = true;
  beast::get_lowest_layer(socket_).close();
}

void Connection::closeNow() {
  // The handler ignores the result and only keeps the Connection alive until the close completes.
  socket_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) {});
}

void Connection::read() {
  // Reads at most 64 KiB per call, appending to buffer_. A message may take several calls, and
  // is_message_done() marks its last piece.
  socket_.async_read_some(buffer_, 64 * 1024, [self = shared_from_this()](error_code ec, std::size_t) {
    self->onRead(ec);
  });
}

// For example, with a 1 MiB frame limit and a 3 MiB message: once buffer_ passes 1 MiB,
// discarding_ is set and logged once. Each later piece is consumed, and at the message's end the
// flag resets with nothing delivered.
void Connection::onRead(error_code ec) {
  if (ec) {
    // A close initiated by the peer gets its own wording. Every other error is reported with its
    // message.
    link_.closed(*this, ec == websocket::error::closed ? std::string("closed by the peer")
                                                        : ec.message());
    return;
  }
  const std::size_t limit = link_.settings().frameLimit;
  if (!discarding_ && buffer_.size() > limit) {
    discarding_ = true;
    link_.log().error("dropped a frame longer than " + std::to_string(limit) + " bytes");
  }
  if (discarding_) buffer_.consume(buffer_.size());
  if (socket_.is_message_done()) {
    if (discarding_) {
      discarding_ = false;
    } else if (!socket_.got_text()) {
      link_.log().error("dropped a binary frame of " + std::to_string(buffer_.size()) + " bytes");
    } else {
      // Copied out of the buffer before it is consumed.
      const std::string text = beast::buffers_to_string(buffer_.data());
      const FrameOutcome outcome = link_.deliver(*this, text);
      sawEvent_ = sawEvent_ || outcome.event;
      if (!outcome.refusal.empty()) refusal_ = outcome.refusal;
    }
    buffer_.consume(buffer_.size());
  }
  // Reading continues after dropped frames. Only a read error ends the loop.
  read();
}

// Gate

Gate::Gate(LinkImpl& link, tcp::socket socket, DescriptorBudget::Ticket ticket)
    : link_(link), stream_(std::move(socket)), ticket_(std::move(ticket)) {
  error_code ec;
  // Fails if the peer has already gone. The placeholder keeps the log lines readable.
  const tcp::endpoint endpoint = stream_.socket().remote_endpoint(ec);
  peer_ = ec ? std::string("an unknown address") : endpoint.address().to_string();
  // Larger headers fail the read, which onRequest logs at detail level as no request.
  parser_.header_limit(16 * 1024);
}

void Gate::start() {
  // The whole request has 10 s to arrive.
  stream_.expires_after(handshakeTime);
  http::async_read(stream_, buffer_, parser_,
                   [self = shared_from_this()](error_code ec, std::size_t) { self->onRequest(ec); });
}

// After the upgrade begins, stream_ has been moved into the Connection's socket, so that socket is
// the one to close.
void Gate::cancel() {
  error_code ignored;
  if (upgrading_) {
    beast::get_lowest_layer(upgrading_->socket()).close();
  } else {
    stream_.socket().close(ignored);
  }
}

// The checks run in order: upgrade, path, role, then token. The first one that fails answers with
// its HTTP status, and no later check runs.
void Gate::onRequest(error_code ec) {
  if (ec) {
    link_.log().detail("a connection from " + peer_ + " sent no request (" + ec.message() + ")");
    return;
  }
  // The gate is simply dropped while stopping, and no reply is sent.
  if (link_.stopping()) return;
  const http::request<http::empty_body>& request = parser_.get();
  const LinkSettings& settings = link_.settings();
  if (!websocket::is_upgrade(request)) {
    return refuse(http::status::bad_request, "it is no WebSocket upgrade");
  }
  const std::string_view path = targetPath(request.target());
  if (!servesPath(settings.address, path)) {
    return refuse(http::status::not_found, "it asks for the path " + std::string(path) +
                                               "; this bridge serves " +
                                               servedPaths(settings.address));
  }
  const std::optional<ClientRole> role = parseClientRole(request["X-Client-Role"]);
  if (!role) {
    return refuse(http::status::bad_request,
                  "its X-Client-Role is none of Universal, API and Event");
  }
  if (!settings.token.empty() &&
      !requestCarriesToken(request[http::field::authorization], request.target(), settings.token)) {
    return refuse(http::status::unauthorized,
                  "it carries no or a wrong token (it offered " +
                      offeredCredentials(request[http::field::authorization], request.target()) +
                      ")");
  }
  // May be empty. Logs then use the phrase for a robot without X-Self-ID.
  const std::string robot(request["X-Self-ID"]);
  // Turned off before the move, since the WebSocket timeouts take over.
  stream_.expires_never();
  upgrading_ = std::make_shared<Connection>(link_, Socket(std::move(stream_)), robot, *role,
                                            std::move(ticket_));
  prepareSocketOptions(upgrading_->socket(), beast::role_type::server, settings.frameLimit);
  // The request already read by the gate is handed over, so the handshake does not read it again.
  upgrading_->socket().async_accept(request, [self = shared_from_this()](error_code ec2) {
    // upgrading_ is cleared whatever the result, so cancel() no longer reaches this socket. On
    // failure, the connection and its ticket go away with this handler.
    std::shared_ptr<Connection> connection = std::move(self->upgrading_);
    if (ec2) {
      self->link_.refused("the handshake with " + self->peer_ + " failed (" + ec2.message() + ")");
      return;
    }
    self->link_.adopt(connection, self->peer_);
  });
}

void Gate::refuse(http::status status, std::string why) {
  link_.refused("refused a connection from " + peer_ + " with HTTP " +
                std::to_string(static_cast<unsigned>(status)) + ": " + why);
  // The 11 is HTTP/1.1. The response is held by the write handler so it outlives the write.
  auto response = std::make_shared<http::response<http::string_body>>(status, 11);
  response->set(http::field::connection, "close");
  response->set(http::field::content_type, "text/plain");
  // The body is the status's reason phrase: a 404 gives "Not Found" and a newline.
  response->body() = std::string(http::obsolete_reason(status)) + "\n";
  response->prepare_payload();
  stream_.expires_after(handshakeTime);
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response](error_code, std::size_t) {
    error_code ignored;
    // Only the sending side is shut down after the reply. The socket itself goes away with the
    // Gate once this handler releases it.
    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  });
}

}  // namespace

// Callers see only the Link interface.
std::unique_ptr<Link> Link::create(LinkSettings settings, BridgeLog& log) {
  return std::make_unique<LinkImpl>(std::move(settings), log);
}

}  // namespace vexlo::onebot
