// Counting the network side's descriptors.
#include "tools/onebot/descriptor_budget.h"

#include <algorithm>

namespace vexlo::onebot {

DescriptorBudget::DescriptorBudget(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

DescriptorBudget DescriptorBudget::forLimit(std::optional<std::size_t> limit) {
  // Without a limit, a bound all the same: far beyond any number of robots.
  if (!limit) return DescriptorBudget(16384);
  return DescriptorBudget(*limit > reserve ? *limit - reserve : 1);
}

DescriptorBudget::Ticket& DescriptorBudget::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = other.budget_;
    other.budget_ = nullptr;
  }
  return *this;
}

void DescriptorBudget::Ticket::release() {
  if (!budget_) return;
  DescriptorBudget* budget = budget_;
  budget_ = nullptr;
  --budget->taken_;
  if (budget->onReturn_) budget->onReturn_();
}

std::optional<DescriptorBudget::Ticket> DescriptorBudget::take() {
  if (taken_ >= capacity_) return std::nullopt;
  ++taken_;
  return Ticket(this);
}

}  // namespace vexlo::onebot
