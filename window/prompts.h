// How the window speaks to the user: a message, a question with buttons, information asked for, a
// file choice. The window
// fills it with real dialogs and hands it to every part that asks; tests and benchmarks replace
// its members to answer without a modal box.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vorlek {

struct Prompts {
  enum class Answer { Save, Discard, Cancel, Restore, Open, Reload, Keep_Mine };
  enum class File_Choice { Open_Program, Save_Program, Save_Picture, Save_Animation };

  std::function<void(const QString&)> Show_Message;
  // Returns one of `buttons`; closing the question gives Cancel or Keep Mine when one is offered
  // (else the last button).
  std::function<Answer(const QString& text, const std::vector<Answer>& buttons,
                       Answer default_button)>
      Ask;
  // Information the user asked for (About): a title and a text, no error.
  std::function<void(const QString& title, const QString& text)> Show_Info;
  // A file name from the user; empty when the user cancelled.
  std::function<QString(File_Choice kind, const QString& suggestion)> Choose_File;
  // A whole number from `min` to `max`, offered as `value`; nothing when the user cancelled.
  std::function<std::optional<int>(const QString& title, const QString& label, int value, int min,
                                   int max)>
      Ask_Number;
};

}  // namespace vorlek
