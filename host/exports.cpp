// The two exports: copies of the host's texts in, the dispatcher, the last reply and description
// kept until the next call. No exception crosses to the host: every one is a fatal fault.
#include "host/exports.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "exam/handle_message.h"
#include "host/process_state.h"
#include "runtime/platform.h"
#include "store/fixed_texts.h"

namespace vexlo {
namespace {

std::string copyHostText(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// Hands `text` out in `held`: a new allocation, made while the text it replaces still exists (so
// the two never share an address, however short), then the old text is released.
const char* handOut(std::unique_ptr<char[]>& held, std::string_view text) {
  auto fresh = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  std::memcpy(fresh.get(), text.data(), text.size());
  fresh[text.size()] = '\0';
  held = std::move(fresh);
  return held.get();
}

// Runs `body` and returns its result; an exception ends the process as a fatal fault instead of
// reaching the host.
template <typename Body>
const char* withoutExceptions(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    platformFatalFault("Vexlo: out of memory");
  } catch (const std::exception& fault) {
    platformFatalFault(fault.what());
  } catch (...) {
    platformFatalFault("Vexlo: unexpected fault");
  }
}

}  // namespace
}  // namespace vexlo

extern "C" const char* info() {
  return vexlo::withoutExceptions([] {
    return vexlo::handOut(vexlo::processExamState().lastDescription, vexlo::texts::description);
  });
}

extern "C" const char* VEXLO_STDCALL plugmain(const char* message, const char* chatKind,
                                              const char* groupId, const char* senderId,
                                              const char* extra) {
  return vexlo::withoutExceptions([&] {
    std::string messageCopy = vexlo::copyHostText(message);
    const std::string chatKindCopy = vexlo::copyHostText(chatKind);
    const std::string groupIdCopy = vexlo::copyHostText(groupId);
    const std::string senderIdCopy = vexlo::copyHostText(senderId);
    const std::string extraCopy = vexlo::copyHostText(extra);

    vexlo::ExamState& state = vexlo::processExamState();
    const std::string reply = vexlo::handleMessage(state, vexlo::processRunTime(), messageCopy,
                                                   chatKindCopy, groupIdCopy, senderIdCopy, extraCopy);
    // The previous reply goes only now: the host may have passed it back as an argument.
    return vexlo::handOut(state.lastReply, reply);
  });
}
