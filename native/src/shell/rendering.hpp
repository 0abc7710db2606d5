#pragma once
// How the web engine draws the page on this machine.
#include <filesystem>

namespace hm::shell {

// Whether `dri` (the kernel's graphics device folder) holds a render node this program may open:
// without one, every GL context on the machine is a software emulation.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

// Called before the web engine starts. Without a render node the engine's default, drawing the
// page's tiles through GL, runs the GPU's work in software: each new kind of shape compiles
// shaders first (the first frames of a start took half a second each), and the compiled code
// stays in memory. The engine then draws with its CPU renderer. A choice made in the
// environment beforehand stays.
void choose_page_rendering();

}  // namespace hm::shell
