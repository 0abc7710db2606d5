#pragma once
// Native message boxes and the folder picker. Both run on the main thread without blocking
// it: the answer arrives through a callback once the user has closed the dialog.
#include <gtk/gtk.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "shell/command_group.hpp"

namespace hm::shell {

class DialogGroup final : public CommandGroup {
 public:
  using FolderAnswer = std::function<void(std::optional<std::string>)>;

  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override;
  void init(Shell& shell) override { shell_ = &shell; }
  bool handle(std::string_view command, const json::Value& args, ReplyFn reply) override;

  enum class Buttons { ok, ok_cancel };
  // `done` gets true for OK. A box with only OK answers true however it is closed.
  void message(const std::string& title, const std::string& text, Buttons buttons, std::function<void(bool)> done);
  // `done` gets the chosen folder's path, or nullopt when cancelled or when the choice is not
  // a local path.
  void pick_folder(const std::string& title, FolderAnswer done);
  // Answers every open picker with nullopt and closes every dialog; for shutting down.
  void close_all();

 private:
  struct Picker {
    GtkFileChooserNative* dialog;
    FolderAnswer done;
  };
  struct Box {
    GtkWidget* dialog;
    std::function<void(bool)> done;
    Buttons buttons;
  };
  static void on_picker_response(GtkNativeDialog*, int response, gpointer self);
  static void on_box_response(GtkDialog*, int response, gpointer self);

  Shell* shell_ = nullptr;
  std::list<Picker> pickers_;
  std::list<Box> boxes_;
};

std::unique_ptr<DialogGroup> make_dialog_group();

// For the core's folder picker (via the app handle); main thread.
void pick_folder_on_main(Shell& shell, const std::string& title, DialogGroup::FolderAnswer done);

}  // namespace hm::shell
