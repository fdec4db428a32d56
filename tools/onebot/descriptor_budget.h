// The descriptors the network side may hold, so that the plugin's own file reads and writes never
// fail for the bridge's sockets: the process's limit of open descriptors less a reserve that only
// the plugin (and whatever else the process opens) may use. Every socket of the network side holds
// a ticket; when none is left, the server accepts no connection until one is returned. Not
// thread-safe (the network thread's).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace vexlo::onebot {

class DescriptorBudget {
 public:
  // Descriptors kept out of the network side's reach.
  static constexpr std::size_t reserve = 64;

  // A budget of `capacity` tickets (at least 1).
  explicit DescriptorBudget(std::size_t capacity);

  // The budget for a process limit of `limit` descriptors (nothing: no such limit).
  static DescriptorBudget forLimit(std::optional<std::size_t> limit);

  // One descriptor of the network side; returned when destroyed.
  class Ticket {
   public:
    Ticket() = default;
    explicit Ticket(DescriptorBudget* budget) : budget_(budget) {}
    Ticket(Ticket&& other) noexcept : budget_(other.budget_) { other.budget_ = nullptr; }
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { release(); }
    explicit operator bool() const { return budget_ != nullptr; }

   private:
    void release();
    DescriptorBudget* budget_ = nullptr;
  };

  // A ticket, or nothing when all are taken.
  std::optional<Ticket> take();

  // Called whenever a ticket comes back.
  void onReturn(std::function<void()> callback) { onReturn_ = std::move(callback); }

  std::size_t capacity() const { return capacity_; }
  std::size_t taken() const { return taken_; }

 private:
  std::size_t capacity_;
  std::size_t taken_ = 0;
  std::function<void()> onReturn_;
};

// Raises the process's soft limit of open descriptors to its hard limit, and returns the limit now
// in force; nothing where sockets count against no such limit (Windows).
std::optional<std::size_t> raiseDescriptorLimit();

}  // namespace vexlo::onebot
