#include "shell/command_group.hpp"

#include <glib.h>

#include "commands/arguments.hpp"
#include "json/writer.hpp"

namespace hm::shell {

namespace {

std::string missing_key(std::string_view key, std::string_view full_name) {
  return invalid_args_text(key, full_name, missing_key_reason(key, full_name));
}

std::string wrong_type(std::string_view key, std::string_view full_name, const json::Value& v, std::string_view what) {
  return invalid_args_text(key, full_name, json::invalid_type_text(v, what));
}

}  // namespace

Result<std::string> text_argument(const json::Value& args, std::string_view key, std::string_view full_name) {
  const json::Value* v = args.find(key);
  if (v == nullptr) return fail(ErrorKind::invalid_input, missing_key(key, full_name));
  if (!v->is_string()) return fail(ErrorKind::invalid_input, wrong_type(key, full_name, *v, "a string"));
  return v->as_string();
}

Result<std::optional<std::string>> optional_text_argument(const json::Value& args, std::string_view key,
                                                          std::string_view full_name) {
  const json::Value* v = args.find(key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return fail(ErrorKind::invalid_input, wrong_type(key, full_name, *v, "a string"));
  return std::optional<std::string>(v->as_string());
}

Result<std::uint64_t> id_argument(const json::Value& args, std::string_view key, std::string_view full_name) {
  const json::Value* v = args.find(key);
  if (v == nullptr) return fail(ErrorKind::invalid_input, missing_key(key, full_name));
  if (v->kind() != json::Kind::u64) return fail(ErrorKind::invalid_input, wrong_type(key, full_name, *v, "u64"));
  return v->as_u64();
}

std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string valid_utf8(std::string text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

}  // namespace hm::shell
