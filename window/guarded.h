// Runs a handler of the window; an error it raises is shown as a message instead of ending the
// program, so the window stays usable.
#pragma once

#include <QString>
#include <exception>
#include <new>
#include <utility>

#include "window/prompts.h"

namespace vorlek {

template <class Handler>
void Guarded(const Prompts& prompts, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::bad_alloc&) {
    prompts.Show_Message(QStringLiteral("Not enough memory."));
  } catch (const std::exception& e) {
    prompts.Show_Message(QString::fromUtf8(e.what()));
  } catch (...) {
    prompts.Show_Message(QStringLiteral("Unknown error"));
  }
}

}  // namespace vorlek
