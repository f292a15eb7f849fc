#include "standins/dosbox/emulator_conf.h"

#include "dos/dos.h"
#include "standins/dosbox/batch.h"

namespace prjgen::dosbox {
namespace {

// letter must be an upper-case A to Z, since it indexes the array unchecked.
bool used(const config& cfg, char letter) { return !cfg.drives[static_cast<std::size_t>(letter - 'A')].folder.empty(); }

// No window, no sound, nothing that looks for devices the run does not need.
const char* const quiet_settings =
    "[sdl]\r\nfullscreen=false\r\noutput=surface\r\n"
    "[mixer]\r\nnosound=true\r\n"
    "[midi]\r\nmpu401=none\r\nmididevice=none\r\n"
    "[sblaster]\r\nsbtype=none\r\n"
    "[gus]\r\ngus=false\r\n"
    "[speaker]\r\npcspeaker=false\r\ntandy=off\r\ndisney=false\r\n"
    "[joystick]\r\njoysticktype=none\r\n";

// The emulator's fastest way to run DOS programs: a compiler does not care
// for the speed of a real PC. DOSBox's dynamic core, and a fixed count of
// cycles past what the host can run in an emulated millisecond, so that DOS
// runs as fast as the host allows from the first instruction on; with
// cycles=max DOSBox 0.74 sets out from a slow PC and sleeps away most of a
// short run, and of one that does much file I/O. Written before the
// configured settings, and only those of them the configuration leaves
// unset.
const emulator_setting full_speed[] = {{"cpu", "core", "dynamic"}, {"cpu", "cycles", "fixed 1000000"}};

bool is_set(const config& cfg, const emulator_setting& s) {
    for (const auto& given : cfg.settings)
        if (given.section == s.section && dos::ascii_upper(given.name) == dos::ascii_upper(s.name)) return true;
    return false;
}

// One setting as the configuration file has it: its section's head, then
// name=value.
std::string setting_lines(const emulator_setting& s) {
    return "[" + s.section + "]\r\n" + s.name + "=" + s.value + "\r\n";
}

}  // namespace

bool choose_drives(const config& cfg, run_drives& drives) {
    drives = {};
    // With D: configured and the rest free, the project gets E: and the private folder F:.
    for (char letter = 'D'; letter < 'Z'; ++letter) {
        if (used(cfg, letter)) continue;
        if (!drives.project) {
            drives.project = letter;
        } else {
            drives.private_folder = letter;
            return true;
        }
    }
    return false;
}

std::string mount_command(char letter, const std::string& folder) {
    // The cast keeps bytes of 128 and up, negative where char is signed, from counting as control
    // characters.
    for (char c : folder)
        if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127) return {};
    // The [autoexec] lines run as a batch file: % is doubled there too.
    return std::string("MOUNT ") + letter + " \"" + batch_literal(folder) + "\"";
}

bool emulator_conf(const config& cfg, const run_drives& drives, const std::string& project_folder,
                   const std::string& private_folder, const std::string& server, std::string& text, std::string& error) {
    text = "# Written for one emulator of DOS MAKE and removed after it.\r\n";
    text += quiet_settings;
    for (const auto& s : full_speed)
        if (!is_set(cfg, s)) text += setting_lines(s);
    for (const auto& s : cfg.settings) text += setting_lines(s);
    text += "[autoexec]\r\n";
    auto mount = [&](char letter, const std::string& folder, const std::string& what) {
        std::string command = mount_command(letter, folder);
        if (command.empty()) {
            error = what + " " + folder + " cannot be mounted: its name holds \" or a control character";
            return false;
        }
        text += command + "\r\n";
        return true;
    };
    for (char letter = 'A'; letter < 'Z'; ++letter)
        if (used(cfg, letter) && !mount(letter, cfg.drives[static_cast<std::size_t>(letter - 'A')].folder,
                                        std::string("the folder of drive ") + letter))
            return false;
    if (!mount(drives.project, project_folder, "the current directory") ||
        !mount(drives.private_folder, private_folder, "the temporary folder"))
        return false;
    text += std::string(1, drives.private_folder) + ":\r\n";
    text += server + "\r\n";
    text += "EXIT\r\n";
    return true;
}

}  // namespace prjgen::dosbox
