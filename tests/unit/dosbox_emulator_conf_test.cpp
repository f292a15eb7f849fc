// The emulator's side of a run: the drive letters and its configuration file.
#include "standins/dosbox/emulator_conf.h"

#include <gtest/gtest.h>

namespace prjgen::dosbox {
namespace {

// Marks each listed letter as a configured drive, so choose_drives must pass over it. The index is
// the letter's distance from A, "D" giving 3, so letters must be capitals from A to Z; a repeated
// letter only writes the same entry again.
config with_drives(const std::string& letters) {
    config cfg;
    for (char c : letters) cfg.drives[static_cast<std::size_t>(c - 'A')] = {"/dos", 1};
    return cfg;
}

// The search starts at D even when A, B and C are free, and the two letters need not be
// neighbours: with E used, the project gets D and the private folder F.
TEST(drives, the_first_free_letters_from_d) {
    struct row {
        const char* used;
        char project, private_folder;
    } rows[] = {
        {"", 'D', 'E'},     {"C", 'D', 'E'},     {"ABC", 'D', 'E'}, {"D", 'E', 'F'},
        {"E", 'D', 'F'},    {"CDE", 'F', 'G'},   {"DEFGHIJKLMNOPQRSTUVW", 'X', 'Y'},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.used);
        run_drives d;
        ASSERT_TRUE(choose_drives(with_drives(r.used), d));
        EXPECT_EQ(d.project, r.project);
        EXPECT_EQ(d.private_folder, r.private_folder);
    }
}

TEST(drives, fewer_than_two_free_letters_are_refused) {
    run_drives d;
    // D to X are used, which leaves Y and Z. The refusal shows that Z does not count as free:
    // DOSBox keeps its own COMMAND.COM there.
    EXPECT_FALSE(choose_drives(with_drives("DEFGHIJKLMNOPQRSTUVWX"), d));
    EXPECT_FALSE(choose_drives(with_drives("DEFGHIJKLMNOPQRSTUVWXY"), d));
}

TEST(emulator_conf, mount_commands_quote_the_folder_and_double_percent) {
    EXPECT_EQ(mount_command('D', "/home/me/my project"), "MOUNT D \"/home/me/my project\"");
    EXPECT_EQ(mount_command('C', "/dos/100%"), "MOUNT C \"/dos/100%%\"");
    // An empty command means the folder cannot be mounted. A quote would end the quoted name
    // early, and a line feed would let the rest of the name run as a command of its own.
    EXPECT_EQ(mount_command('C', "/a\"b"), "");
    EXPECT_EQ(mount_command('C', "/a\nMOUNT"), "");
}

TEST(emulator_conf, quiet_settings_then_the_configured_ones_then_the_autoexec) {
    config cfg = with_drives("C");
    cfg.drives['C' - 'A'].folder = "/opt/dos";
    // Set after C but expected before it in the text: the mounts follow the letters, not the order
    // in which they were configured.
    cfg.drives['A' - 'A'] = {"/floppy", 2};
    cfg.settings = {{"cpu", "cycles", "max"}};
    run_drives d{'D', 'E'};
    std::string text, error;
    ASSERT_TRUE(emulator_conf(cfg, d, "/work/proj", "/tmp/x", "E:\\SERVER.COM", text, error)) << error;
    EXPECT_EQ(text,
              "# Written for one emulator of DOS MAKE and removed after it.\r\n"
              "[sdl]\r\nfullscreen=false\r\noutput=surface\r\n"
              "[mixer]\r\nnosound=true\r\n"
              "[midi]\r\nmpu401=none\r\nmididevice=none\r\n"
              "[sblaster]\r\nsbtype=none\r\n"
              "[gus]\r\ngus=false\r\n"
              "[speaker]\r\npcspeaker=false\r\ntandy=off\r\ndisney=false\r\n"
              "[joystick]\r\njoysticktype=none\r\n"
              "[cpu]\r\ncore=dynamic\r\n"
              "[cpu]\r\ncycles=max\r\n"
              "[autoexec]\r\n"
              "MOUNT A \"/floppy\"\r\n"
              "MOUNT C \"/opt/dos\"\r\n"
              "MOUNT D \"/work/proj\"\r\n"
              "MOUNT E \"/tmp/x\"\r\n"
              "E:\r\n"
              "E:\\SERVER.COM\r\n"
              "EXIT\r\n");
}

// A configured setting replaces a default only when section and name both match, the name without
// regard to case: CORE drops core=dynamic, while cycles under [dosbox] leaves both defaults in
// place.
TEST(emulator_conf, full_speed_unless_the_configuration_sets_the_core_or_the_cycles) {
    struct row {
        std::vector<emulator_setting> given;
        const char* cpu;  // the [cpu] lines, in their order
    } rows[] = {
        {{}, "[cpu]\r\ncore=dynamic\r\n[cpu]\r\ncycles=fixed 1000000\r\n"},
        {{{"cpu", "cycles", "fixed 3000"}}, "[cpu]\r\ncore=dynamic\r\n[cpu]\r\ncycles=fixed 3000\r\n"},
        {{{"cpu", "CORE", "normal"}}, "[cpu]\r\ncycles=fixed 1000000\r\n[cpu]\r\nCORE=normal\r\n"},
        {{{"cpu", "core", "simple"}, {"cpu", "Cycles", "auto"}}, "[cpu]\r\ncore=simple\r\n[cpu]\r\nCycles=auto\r\n"},
        {{{"dosbox", "cycles", "x"}}, "[cpu]\r\ncore=dynamic\r\n[cpu]\r\ncycles=fixed 1000000\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.cpu);
        config cfg;
        cfg.settings = r.given;
        std::string text, error;
        ASSERT_TRUE(emulator_conf(cfg, {'D', 'E'}, "/p", "/t", "E:\\SERVER.COM", text, error)) << error;
        std::string cpu;
        // Collects each [cpu] header with the one line below it. The inner find ends the header,
        // the outer one the setting, and the last + 2 keeps its CR LF: "[cpu]\r\ncore=dynamic\r\n"
        // gives 7, then 19, so 21 characters. A second setting under the same header would not be
        // seen.
        for (std::size_t at = text.find("[cpu]"); at != std::string::npos; at = text.find("[cpu]", at + 1))
            cpu += text.substr(at, text.find("\r\n", text.find("\r\n", at) + 2) + 2 - at);
        EXPECT_EQ(cpu, r.cpu);
    }
}

TEST(emulator_conf, a_folder_that_cannot_be_mounted_is_named) {
    config cfg;
    run_drives d{'D', 'E'};
    std::string text, error;
    // The quote is in the project's folder, so the error must call it the current directory and
    // give the name as it stands.
    EXPECT_FALSE(emulator_conf(cfg, d, "/work/\"proj\"", "/tmp/x", "E:\\SERVER.COM", text, error));
    EXPECT_EQ(error, "the current directory /work/\"proj\" cannot be mounted: its name holds \" or a control character");
}

}  // namespace
}  // namespace prjgen::dosbox
