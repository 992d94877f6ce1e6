// The launcher's gamepad slots against SDL's virtual gamepads.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "launcher/launcher_input.h"

namespace {

// Starts SDL afresh for each test and keeps track of the virtual pads it plugs in and the handles
// it opens, so that TearDown can undo both even when a test stops early.
class LauncherPads : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD | SDL_INIT_SENSOR)) << SDL_GetError(); }
    // The order matters: the launcher lets go of its pads first, then the test's handles close,
    // then the devices are unplugged, and SDL itself ends last because the other calls need it.
    void TearDown() override
    {
        pvs_gamepad_close();
        for (SDL_Joystick *j : handles_)
            SDL_CloseJoystick(j);
        for (SDL_JoystickID id : ids_)
            SDL_DetachVirtualJoystick(id);
        SDL_Quit();
    }
    SDL_JoystickID attach(const char *name, bool gyro = false)
    {
        SDL_VirtualJoystickDesc desc;
        // Clears the description and sets its version, so it must come before the fields are
        // filled in.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = name;
        // Declared outside the if because desc keeps a pointer to it until the attach call.
        SDL_VirtualJoystickSensorDesc sensor{SDL_SENSOR_GYRO, 100.0f};
        if (gyro) {
            desc.nsensors = 1;
            desc.sensors = &sensor;
        }
        SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void.
        EXPECT_NE(id, 0u) << SDL_GetError();
        ids_.push_back(id);
        return id;
    }
    // Opens the pad a second time for the test's own use, to move axes and press buttons. SDL
    // counts the opens, so closing this handle does not close the launcher's.
    SDL_Joystick *handle(SDL_JoystickID id)
    {
        SDL_Joystick *j = SDL_OpenJoystick(id);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        handles_.push_back(j);
        return j;
    }
    // Unplugs one pad in the middle of a test. Its handle is closed first, and both lists forget
    // it so that TearDown does not release it twice.
    void detach(SDL_JoystickID id)
    {
        for (size_t i = 0; i < handles_.size(); i++)
            if (SDL_GetJoystickID(handles_[i]) == id) {
                SDL_CloseJoystick(handles_[i]);
                handles_.erase(handles_.begin() + long(i));
                break;
            }
        SDL_DetachVirtualJoystick(id);
        // Ids are unique, so it does no harm that the entry moving up after the erase is not
        // looked at.
        for (size_t i = 0; i < ids_.size(); i++)
            if (ids_[i] == id)
                ids_.erase(ids_.begin() + long(i));
    }
    std::vector<SDL_JoystickID> ids_;
    std::vector<SDL_Joystick *> handles_;
};

TEST_F(LauncherPads, OpenedPadsAreAnnouncedAndListed)
{
    SDL_JoystickID a = attach("Pad A");
    PvsGamepadEntry list[8];
    testing::internal::CaptureStderr();
    int n = pvs_gamepad_open(list, 8, false);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list[0].instance_id, a);
    EXPECT_STREQ(list[0].name, "Pad A");
    EXPECT_GT(std::string(list[0].guid).size(), 0u);
    // Searching backwards from position 0 can match only at the start, so 0 means "begins with".
    // The text stops at the opening quote of the mapping, whose content is left open.
    EXPECT_EQ(err.rfind("[launcher] gamepad opened: id=" + std::to_string(a) + " name=\"Pad A\" guid=" +
                            list[0].guid + " mapping=\"",
                        0),
              0u)
        << err;
    EXPECT_GE(pvs_gamepad_slot(a), 0);
    // Already open: no second announcement.
    testing::internal::CaptureStderr();
    pvs_gamepad_open(list, 8, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LauncherPads, ANinthPadIsListedButNotOpened)
{
    std::vector<SDL_JoystickID> pads;
    for (int i = 0; i < 9; i++)
        pads.push_back(attach(("Pad " + std::to_string(i)).c_str()));
    PvsGamepadEntry list[9];
    testing::internal::CaptureStderr();
    // The result counts the pads listed, not those opened: nine here, though there are only eight
    // slots.
    EXPECT_EQ(pvs_gamepad_open(list, 9, false), 9);
    std::string err = testing::internal::GetCapturedStderr();
    size_t opened = 0;
    // Counts the announcements, stepping one character past each match so that the same one is not
    // found again.
    for (size_t pos = 0; (pos = err.find("gamepad opened", pos)) != std::string::npos; pos++)
        opened++;
    EXPECT_EQ(opened, 8u);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(pvs_gamepad_slot(pads[size_t(i)]), i);
    EXPECT_EQ(pvs_gamepad_slot(pads[8]), -1);
    EXPECT_EQ(list[8].instance_id, pads[8]);
    // Unplugging one frees its slot in the same refresh; the ninth takes it
    // on the next one.
    detach(pads[3]);
    EXPECT_EQ(pvs_gamepad_open(list, 9, false), 8);
    // The freed slot 3 is still empty at this point: the ninth pad was passed over in the refresh
    // that released it.
    EXPECT_EQ(pvs_gamepad_slot(pads[3]), -1);
    EXPECT_EQ(pvs_gamepad_slot(pads[8]), -1);
    pvs_gamepad_open(list, 9, false);
    EXPECT_EQ(pvs_gamepad_slot(pads[8]), 3);
}

TEST_F(LauncherPads, IdleUntilAButtonOrAStickPastTheDeadZone)
{
    SDL_JoystickID a = attach("Pad A");
    SDL_Joystick *j = handle(a);
    PvsGamepadEntry list[8];
    pvs_gamepad_open(list, 8, false);
    EXPECT_TRUE(pvs_gamepad_is_idle(a));
    EXPECT_EQ(pvs_gamepad_buttons(a), 0u);
    // Sticks rest at 0; triggers (axes 4 and 5) at their lowest raw value.
    auto rest = [&](int axis) { return Sint16(axis >= 4 ? -32768 : 0); };
    // Pairs on either side of the dead zone: 7999 is still idle and 8000 is not, in both
    // directions. The triggers are tried fully pressed.
    struct Case {
        int axis;
        Sint16 value;
        bool idle;
    } cases[] = {{0, 7999, true}, {0, 8000, false}, {1, -7999, true}, {1, -8000, false}, {2, 8000, false},
                 {3, -7999, true}, {5, 32767, false}, {4, 32767, false}};
    for (const Case &c : cases) {
        // A virtual axis only takes its new value at the next SDL update, so each change is
        // followed by one. Going back to rest keeps one case from deciding the next.
        SDL_SetJoystickVirtualAxis(j, c.axis, c.value);
        SDL_UpdateGamepads();
        EXPECT_EQ(pvs_gamepad_is_idle(a), c.idle) << c.axis << " " << c.value;
        SDL_SetJoystickVirtualAxis(j, c.axis, rest(c.axis));
        SDL_UpdateGamepads();
        EXPECT_TRUE(pvs_gamepad_is_idle(a)) << c.axis;
    }
    SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_SOUTH, true);
    SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
    SDL_UpdateGamepads();
    EXPECT_FALSE(pvs_gamepad_is_idle(a));
    // Bit n stands for SDL button n: south is 0 and d-pad left is 13, which gives 0x2001.
    EXPECT_EQ(pvs_gamepad_buttons(a), (1u << SDL_GAMEPAD_BUTTON_SOUTH) | (1u << SDL_GAMEPAD_BUTTON_DPAD_LEFT));
    // A pad without a slot counts as idle and has no buttons.
    EXPECT_TRUE(pvs_gamepad_is_idle(12345));
    EXPECT_EQ(pvs_gamepad_buttons(12345), 0u);
    // Closing gives up the slot even though the pad is still plugged in.
    pvs_gamepad_close();
    EXPECT_EQ(pvs_gamepad_slot(a), -1);
}

TEST_F(LauncherPads, GyroFollowsTheHostOffer)
{
    SDL_JoystickID a = attach("Gyro Pad", true);
    SDL_Joystick *j = handle(a);
    PvsGamepadEntry list[8];
    // The first open, with the gyro offered, comes before the reading is sent, and the second one
    // collects it into the list.
    pvs_gamepad_open(list, 8, true);
    float data[3] = {0.5f, 1.5f, 2.5f};
    SDL_SendJoystickVirtualSensorData(j, SDL_SENSOR_GYRO, 1, data, 3);
    SDL_UpdateGamepads();
    pvs_gamepad_open(list, 8, true);
    EXPECT_EQ(list[0].gyro_active, 1);
    // Of the three values sent, the third is the one reported.
    EXPECT_FLOAT_EQ(list[0].gyro_reading, 2.5f);
    // The same pad with the offer withdrawn: having the sensor is not enough for gyro_active.
    pvs_gamepad_open(list, 8, false);
    EXPECT_EQ(list[0].gyro_active, 0);
}

} // namespace
