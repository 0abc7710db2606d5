/*
 * Shows GTK message boxes for the page's "shell:dialog.message" command and folder pickers for
 * native callers. Each open dialog is kept in boxes_ or pickers_ with its callback; the response
 * handler finds the entry by its dialog, removes it, destroys the dialog and then calls the
 * callback once. close_all destroys every open dialog and answers each callback as a cancel,
 * except that a box with only OK answers true. pick_folder_on_main reaches the group through the
 * shell by the name "dialog".
 */
#include "shell/dialog_group.hpp"

#include "commands/arguments.hpp"
#include "shell/shell.hpp"
#include "shell/shell_files.hpp"

namespace hm::shell {

std::string DialogGroup::page_script() const { return std::string(shell_file("dialog.js")); }

bool DialogGroup::handle(std::string_view command, const json::Value& args, ReplyFn reply) {
  // Any other command gives false, so the dispatcher answers it as not found.
  if (command != "message") return false;
  const std::string full_name = "shell:dialog.message";
  ArgumentReader read(full_name, args);
  const auto text = read.text("message");
  const auto title = read.optional_text("title");
  const auto buttons = read.optional_text("buttons");
  // Argument errors are answered before buttons is checked, in the ArgumentReader's words.
  if (read.failed()) return refuse(reply, read.error());
  // Without buttons the box shows only OK.
  std::string kind = buttons.value_or("Ok");
  if (kind != "Ok" && kind != "OkCancel")
    return refuse(reply, "invalid args `buttons` for command `" + full_name + "`: unknown buttons `" + kind + "`");
  const Buttons shown = kind == "OkCancel" ? Buttons::ok_cancel : Buttons::ok;
  // A missing title becomes the product name, or empty when there is no shell; the page gets the
  // JSON string "Ok" or "Cancel".
  message(title.value_or(shell_ ? shell_->context().product_name : std::string()), text, shown,
          [reply](bool ok) { reply(resolved(json_string(ok ? "Ok" : "Cancel"))); });
  return true;
}

void DialogGroup::message(const std::string& title, const std::string& text, Buttons buttons,
                          std::function<void(bool)> done) {
  GtkWindow* parent = shell_ ? shell_->window() : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             buttons == Buttons::ok_cancel ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             buttons == Buttons::ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             valid_utf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), valid_utf8(title).c_str());
  // Stored before the signal is connected, so the handler can always find the box.
  boxes_.push_back(Box{dialog, std::move(done), buttons});
  g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), this);
  // OK is the default button, as in the system's own message boxes: Enter confirms, Escape cancels.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_present(GTK_WINDOW(dialog));
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)) gtk_widget_grab_focus(ok);
}

void DialogGroup::on_box_response(GtkDialog* dialog, int response, gpointer self) {
  auto* group = static_cast<DialogGroup*>(self);
  // A response from a dialog not in boxes_ is ignored.
  for (auto it = group->boxes_.begin(); it != group->boxes_.end(); ++it) {
    if (it->dialog != GTK_WIDGET(dialog)) continue;
    auto done = std::move(it->done);
    const Buttons buttons = it->buttons;
    // Erased before the dialog is destroyed and done is called, so a callback that opens or closes
    // dialogs never meets this entry again.
    group->boxes_.erase(it);
    gtk_window_destroy(GTK_WINDOW(dialog));
    // An OK-only box always answers true, even when closed by Escape or its window's close; an
    // OkCancel box answers true only for OK.
    done(response == GTK_RESPONSE_OK || buttons == Buttons::ok);
    return;
  }
}

void DialogGroup::pick_folder(const std::string& title, FolderAnswer done) {
  GtkWindow* parent = shell_ ? shell_->window() : nullptr;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      valid_utf8(title).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  pickers_.push_back(Picker{dialog, std::move(done)});
  g_signal_connect(dialog, "response", G_CALLBACK(on_picker_response), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void DialogGroup::on_picker_response(GtkNativeDialog* dialog, int response, gpointer self) {
  auto* group = static_cast<DialogGroup*>(self);
  for (auto it = group->pickers_.begin(); it != group->pickers_.end(); ++it) {
    if (GTK_NATIVE_DIALOG(it->dialog) != dialog) continue;
    std::optional<std::string> path;
    // Any response but accept, or an accept without a file, answers with no path.
    if (response == GTK_RESPONSE_ACCEPT) {
      if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
        // A location without a local path (a remote one) is no folder the Workspace can use.
        if (char* local = g_file_get_path(file)) {
          path = valid_utf8(local);
          g_free(local);
        }
        g_object_unref(file);
      }
    }
    auto done = std::move(it->done);
    group->pickers_.erase(it);
    gtk_native_dialog_destroy(dialog);
    // The native chooser is not a widget owned by a window, so the reference taken by
    // gtk_file_chooser_native_new is dropped here.
    g_object_unref(dialog);
    done(std::move(path));
    return;
  }
}

void DialogGroup::close_all() {
  auto pickers = std::move(pickers_);
  // Cleared after the move so that dialogs opened by the callbacks below go into empty lists and
  // are not destroyed or answered here.
  pickers_.clear();
  for (auto& p : pickers) {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(p.dialog));
    g_object_unref(p.dialog);
    // Every picker closed this way answers with no path, like a cancel.
    p.done(std::nullopt);
  }
  auto boxes = std::move(boxes_);
  boxes_.clear();
  for (auto& b : boxes) {
    gtk_window_destroy(GTK_WINDOW(b.dialog));
    // A box closed this way answers as its own response handler would for anything but OK.
    b.done(b.buttons == Buttons::ok);
  }
}

std::unique_ptr<DialogGroup> make_dialog_group() { return std::make_unique<DialogGroup>(); }

void pick_folder_on_main(Shell& shell, const std::string& title, DialogGroup::FolderAnswer done) {
  auto* dialogs = dynamic_cast<DialogGroup*>(shell.group("dialog"));
  // Without a dialog group the answer is given at once, with no path.
  if (dialogs == nullptr) return done(std::nullopt);
  dialogs->pick_folder(title, std::move(done));
}

}  // namespace hm::shell
