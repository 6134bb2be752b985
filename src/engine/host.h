// What the engine asks of a person or a window: texts and passwords to type, questions to
// confirm, progress, sound cues, notices and message boxes, the transfer mode shown, the title.
// The GUI answers with its dialogs, command-line mode with its forced settings, tests with
// scripted answers. The engine never opens a window itself.
#pragma once

class EngineHost {
 public:
  virtual ~EngineHost() = default;
};
