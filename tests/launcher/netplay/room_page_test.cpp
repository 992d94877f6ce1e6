// The lobby room page drawn headless over a scripted provider: the drop
// matrix of the seat tables (and a real drag), the swap question with its
// 30-second automatic decline on a test clock, the chat filter and sending,
// the PLAY reasons, the wide and stacked layouts, the read-only room info,
// and blocking a chat sender in online mode.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../golden_check.h"
#include "launcher/console_profiles.h"
#include "launcher/model_accessors.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/netplay/ui_room.h"
#include "launcher/pages/pages.h"
#include "../model_accessors_fixture.h"
#include "room_scene.h"
#include "test_util.h"
#include "../ui_harness.h"

using roomtest::line;
using roomtest::RoomScript;
using roomtest::seat;

namespace {

// Time in seconds as the room page sees it. It stands still until a test adds to it.
double g_clock = 1000.0;
double test_clock()
{
    return g_clock;
}

// A room page with its ImGui context, model and scripted provider. The model's host keeps a
// pointer to np.record, so a bench has to stay where it was built. The constructor leaves the page
// open in a LAN room with a game file chosen; a test then changes np or m and calls frame().
struct RoomBench {
    uitest::ImGuiContextScope imgui;
    launchertest::AccessorModel model;
    RoomScript np;
    LauncherTheme theme = pvs_theme_default();
    LauncherModel *m = nullptr;
    float width = 0.0f; // 0: the whole window
    // Set to false to draw the page alone, without the footer's controls.
    bool footer = true;

    RoomBench()
    {
        model.host.title = "Net Game";
        model.host.max_players = 2;
        model.host.netplay_enabled = 1;
        model.host.netplay_provider = &np.record;
        m = &model.build();
        m->page = PVS_PAGE_LOBBY_ROOM;
        m->room_is_lan = 1;
        std::snprintf(m->room_address, sizeof m->room_address, "192.168.1.20:7790");
        // With a file chosen the prompt for the game's ROM stays away, so it cannot get between a
        // test and the page.
        choose_file();
        // The clock and the room state are shared by the whole process. Resetting them here gives
        // each bench in a case loop the same start, for example no decline period left running by
        // the case before.
        g_clock = 1000.0;
        pvs_netplay_set_clock(test_clock);
        pvs_netplay_room_state() = PvsRoomState{};
    }
    ~RoomBench()
    {
        // The test clock and the room state would otherwise carry over into whatever test runs
        // next in this process.
        pvs_netplay_set_clock(nullptr);
        pvs_netplay_room_state() = PvsRoomState{};
        pvs_page_clear_drawn_controls();
    }
    void choose_file()
    {
        m->file_chosen = 1;
        std::snprintf(m->file_path, sizeof m->file_path, "/games/net.sfc");
        std::snprintf(m->file_size_text, sizeof m->file_size_text, "1.0 MB");
    }
    // Draws the page count times. The list of drawn controls is emptied at the start of each
    // frame, so it describes the last frame only, and a pointer from control() must not be used
    // after another frame.
    void frame(int count = 1)
    {
        for (int i = 0; i < count; i++)
            imgui.frame([&] {
                pvs_page_clear_drawn_controls();
                ImGui::BeginChild("host", ImVec2(width, 560.0f));
                pvs_netplay_page_room(m, &theme);
                ImGui::EndChild();
                if (footer)
                    pvs_netplay_room_footer(m, &theme, 10.0f, 630.0f, 46.0f, 980.0f);
            });
    }
    // Returns the first control drawn with exactly this label in the last frame, or null. When a
    // label can occur twice, the caller has to tell them apart by position.
    const PvsDrawnControl *control(const std::string &label)
    {
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == label)
                return &c;
        return nullptr;
    }
    bool drawn(const std::string &label) { return control(label) != nullptr; }
    // Queues the pointer position, then the button change if there is one, and draws one frame so
    // that ImGui processes them. With the default button of -1 the pointer only moves.
    void mouse(ImVec2 at, int button = -1, bool down = false)
    {
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        if (button >= 0)
            io.AddMouseButtonEvent(button, down);
        frame();
    }
    static ImVec2 centre(const PvsDrawnControl &c)
    {
        return ImVec2((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f);
    }
    // Hovers, presses and releases in separate frames, as ImGui needs to see the button go down
    // and up over the item. Returns false, with no mouse input, when the label is not drawn.
    bool click(const std::string &label, int button = 0)
    {
        frame();
        const PvsDrawnControl *c = control(label);
        if (!c)
            return false;
        // Copied out before the mouse moves, because each mouse() call redraws and replaces the
        // list that c points into.
        ImVec2 at = centre(*c);
        mouse(at);
        mouse(at, button, true);
        mouse(at, button, false);
        // Parks the pointer off the window so that nothing stays hovered. This also draws one more
        // frame, so drawn() afterwards shows the page as the click left it.
        mouse(ImVec2(-1000.0f, -1000.0f));
        return true;
    }
    // Reads the room from the scripted provider without drawing. Later changes to np do not show
    // in a snapshot already taken.
    RoomSnapshot snapshot()
    {
        RoomSnapshot s;
        pvs_netplay_collect_room(m, &np.record, &s);
        return s;
    }
};

// Host Hana in P1, guest Gus in P2 (this machine unless the host is),
// P3 free, spectator seats from slot 4 with Sam in S1.
void four_seats(RoomBench &b, bool host)
{
    b.np.is_host = host;
    b.np.seats = 3;
    b.np.spectator_seats = 2;
    // Player seats are slots 0 to 2 and spectator seats are slots 4 and 5, so slot 3 belongs to
    // neither table. S1 is slot 4 and S2 is slot 5.
    b.np.first_spectator = 4;
    RoomMember sam = seat(4, "Sam", "acc-sam");
    sam.spectator = 1;
    b.np.members = {seat(0, "Hana", "acc-hana", host, true), seat(1, "Gus", "acc-gus", !host), sam};
}

// Empties the process-wide moderation list again.
void forget_moderation(const testutil::TempDir &dir)
{
    // The file has to go first, or the load on the next line would read the same entries back.
    std::filesystem::remove(dir / "moderation.ini");
    pvs_netplay_moderation_load(dir.path().c_str());
}

} // namespace

// Calls the drop handler directly, without a mouse, once for each mix of who drags whom onto which
// seat. The host moves others with move_member, while a guest can only ask for itself, with
// request_seat or request_swap.
TEST(RoomPage, DropMatrix)
{
    struct Case {
        const char *name;
        bool host;
        int host_can_spectate;
        int from;        // provider slot dragged
        bool spectators; // dropped onto the spectator table
        // A row of the target table, not a slot. Row 1 of the spectator table is slot 4 + 1 = 5,
        // which is why those cases expect a 5 in the call.
        int row;
        std::string call; // expected provider call, "" none
        std::string status;
    } cases[] = {
        {"host moves a guest to a free seat", true, 0, 1, false, 2, "move_member 1 2", ""},
        {"host moves a guest onto a taken seat", true, 0, 1, false, 0, "move_member 1 0", ""},
        {"host moves a spectator into play", true, 0, 4, false, 2, "move_member 4 2", ""},
        {"host moves itself to a free seat", true, 0, 0, false, 2, "request_seat 2", ""},
        {"host into spectators without slot 83", true, 0, 0, true, 1, "",
         "This room cannot run the match with the host in the spectator table."},
        {"host into spectators with slot 83", true, 1, 0, true, 1, "move_member 0 5", ""},
        {"guest onto a free seat", false, 0, 1, false, 2, "request_seat 2", ""},
        {"guest onto a taken seat", false, 0, 1, false, 0, "request_swap 0", ""},
        {"guest into a free spectator seat", false, 0, 1, true, 1, "request_seat 5", ""},
        {"guest drags another player", false, 0, 0, false, 2, "", ""},
        {"guest drags a spectator", false, 0, 4, false, 2, "", ""},
        {"drop onto its own seat", true, 0, 1, false, 1, "", ""},
    };
    for (const Case &c : cases) {
        RoomBench b;
        four_seats(b, c.host);
        // Has to be in place before the snapshot, which is taken once and handed to the drop.
        b.np.host_can_spectate = c.host_can_spectate;
        RoomSnapshot s = b.snapshot();
        PvsSeatTable table = c.spectators ? pvs_netplay_spectator_table(s) : pvs_netplay_player_table(s, 0, s.seat_count);
        pvs_netplay_room_drop(b.m, &b.np.record, s, table, c.row, c.from);
        // Adding up all three kinds catches a drop that sends the expected call and a second one
        // besides.
        int provider_calls = b.np.count("move_member") + b.np.count("request_seat") + b.np.count("request_swap");
        if (c.call.empty())
            EXPECT_EQ(provider_calls, 0) << c.name;
        else
            EXPECT_TRUE(b.np.called(c.call) && provider_calls == 1) << c.name;
        // Checked for each case, so a drop that goes through or is ignored must also leave the
        // status line empty.
        EXPECT_EQ(std::string(b.m->netplay_status), c.status) << c.name;
    }
}

TEST(RoomPage, DropRefusalsGoToTheStatusLine)
{
    struct Case {
        const char *name;
        bool host;
        // Applied to the script before the snapshot is taken. It either makes a provider call fail
        // or removes the callback altogether. For seats both end in the same text; for swaps a
        // missing callback means nobody can be asked, so the line just says that the seat is
        // taken.
        std::function<void(RoomScript &)> change;
        int from, row;
        std::string status;
    } cases[] = {
        {"move fails", true, [](RoomScript &n) { n.move_result = -1; }, 1, 2, "Could not move Gus to P3."},
        {"seat refused", false, [](RoomScript &n) { n.seat_result = 1; }, 1, 2,
         "Could not move to P3 (seat refused by the host)."},
        {"no seat slot", false, [](RoomScript &n) { n.record.request_seat = nullptr; }, 1, 2,
         "Could not move to P3 (seat refused by the host)."},
        {"swap ask fails", false, [](RoomScript &n) { n.swap_result = 1; }, 1, 0, "Could not ask Hana to swap seats."},
        {"no swap slot", false, [](RoomScript &n) { n.record.request_swap = nullptr; }, 1, 0, "P1 is taken."},
    };
    for (const Case &c : cases) {
        RoomBench b;
        four_seats(b, c.host);
        c.change(b.np);
        RoomSnapshot s = b.snapshot();
        pvs_netplay_room_drop(b.m, &b.np.record, s, pvs_netplay_player_table(s, 0, s.seat_count), c.row, c.from);
        EXPECT_EQ(std::string(b.m->netplay_status), c.status) << c.name;
    }
}

// A real drag with the mouse: the host takes Gus's handle and lets go over P3.
TEST(RoomPage, DraggingAHandleOntoARowMovesTheMember)
{
    RoomBench b;
    four_seats(b, true);
    b.footer = false;
    b.frame(2);
    const PvsDrawnControl *handle = b.control("##member_drag_handle:P2");
    const PvsDrawnControl *target = b.control("##member_row_drop:P3");
    ASSERT_TRUE(handle && target);
    ASSERT_TRUE(handle->enabled);
    // Both centres are taken now, since the control pointers do not outlive the next frame.
    ImVec2 from = RoomBench::centre(*handle), to = RoomBench::centre(*target);
    to.x += 200.0f; // over the Player column of that row
    b.mouse(from);
    b.mouse(from, 0, true);
    // ImGui starts a drag only when the pointer has moved past its drag threshold with the button
    // held. This short step gets the drag going before the jump to the target row.
    b.mouse(ImVec2(from.x, from.y + 12.0f));
    b.mouse(to);
    // The second frame over the row is needed: ImGui delivers a payload on release only if the
    // target had already accepted it in the frame before.
    b.mouse(to);
    b.mouse(to, 0, false);
    EXPECT_TRUE(b.np.called("move_member 1 2"));
}

// A payload of another size under the same name is not read.
TEST(RoomPage, AForeignPayloadSizeIsIgnored)
{
    RoomBench b;
    four_seats(b, true);
    b.footer = false;
    // Below the 600 pixel high page, so the foreign button covers none of the room's own controls.
    ImVec2 source(900.0f, 660.0f);
    // Stands in for RoomBench::frame(), because the foreign drag source has to be submitted in the
    // same ImGui frame as the page.
    auto frame = [&] {
        b.imgui.frame([&] {
            pvs_page_clear_drawn_controls();
            ImGui::BeginChild("host", ImVec2(980.0f, 600.0f));
            pvs_netplay_page_room(b.m, &b.theme);
            ImGui::EndChild();
            ImGui::SetCursorScreenPos(source);
            ImGui::Button("##foreign", ImVec2(40.0f, 30.0f));
            // Attaches to the button submitted just before it, and is true only while that button
            // is being dragged.
            if (ImGui::BeginDragDropSource()) {
                int16_t gus = 1; // Gus's slot, in two bytes
                ImGui::SetDragDropPayload(PVS_NETPLAY_MEMBER_PAYLOAD, &gus, sizeof gus);
                ImGui::EndDragDropSource();
            }
        });
    };
    // One frame of mouse input: down is 1 to press, 0 to release and -1 to leave the button as it
    // is.
    auto at = [&](ImVec2 p, int down) {
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(p.x, p.y);
        if (down >= 0)
            io.AddMouseButtonEvent(0, down != 0);
        frame();
    };
    frame();
    frame();
    const PvsDrawnControl *target = b.control("##member_row_drop:P3");
    ASSERT_TRUE(target);
    ImVec2 to = RoomBench::centre(*target);
    to.x += 200.0f;
    at(source, -1);
    at(source, 1);
    // The same sequence as a real drag: a short step past the drag threshold, two frames over the
    // row, then the release.
    at(ImVec2(source.x, source.y - 20.0f), -1);
    at(to, -1);
    at(to, -1);
    at(to, 0);
    // Had the two bytes been taken for slot 1, this would be the host moving Gus to P3, which
    // sends "move_member 1 2".
    EXPECT_EQ(b.np.count("move_member"), 0);
    EXPECT_EQ(b.np.count("request_"), 0);
}

// The local player is Gus in P2, and Hana in P1 asks to swap. Saying no once also answers later
// requests until the period ends.
TEST(RoomPage, KeepMySeatDeclinesRequestsForThirtySeconds)
{
    RoomBench b;
    four_seats(b, false);
    b.np.swap_pending = true;
    b.np.swap_from = "Hana";
    b.np.swap_from_slot = 0;
    b.frame(2);
    ASSERT_TRUE(b.drawn("Keep my seat"));
    EXPECT_TRUE(b.drawn("They are in P1; you would move there."));
    ASSERT_TRUE(b.click("Keep my seat"));
    EXPECT_TRUE(b.np.called("swap_answer 0"));
    EXPECT_FALSE(b.drawn("Keep my seat"));
    // The text shows the whole seconds left plus one. At 1000.0 the full 30 are left, which reads
    // 31; at 1010.5 there are 19.5 left, which reads 20.
    EXPECT_TRUE(b.drawn("Declining seat requests for another 31 s."));

    // A new request 10.5 s later is answered at once, without the question.
    g_clock += 10.5;
    // Emptied so that the "swap_answer 0" looked for below can only belong to the new request.
    b.np.calls.clear();
    b.np.swap_pending = true;
    b.frame(2);
    EXPECT_TRUE(b.np.called("swap_answer 0"));
    EXPECT_FALSE(b.drawn("Keep my seat"));
    EXPECT_TRUE(b.drawn("Declining seat requests for another 20 s."));

    // After the 30 seconds the question comes back.
    g_clock += 20.0;
    b.np.calls.clear();
    b.np.swap_pending = true;
    b.frame(2);
    // The request waits for the user again, so no answer may have gone out by itself.
    EXPECT_FALSE(b.np.called("swap_answer 0"));
    EXPECT_TRUE(b.drawn("Keep my seat"));
    EXPECT_FALSE(b.drawn("Declining seat requests for another 1 s."));
    ASSERT_TRUE(b.click("Swap"));
    EXPECT_TRUE(b.np.called("swap_answer 1"));
}

TEST(RoomPage, SwapQuestionNamesASpectatorSeat)
{
    RoomBench b;
    four_seats(b, false);
    b.np.swap_pending = true;
    b.np.swap_from = "";
    // The first spectator slot is 4, so slot 5 is the second spectator seat, S2. The asker's name
    // is left empty; the sentence about the seat does without it.
    b.np.swap_from_slot = 5;
    b.frame(2);
    EXPECT_TRUE(b.drawn("They are watching from S2; you would move there and they would take your seat."));
}

// Slot numbers come from the provider: at the ends of their range they
// neither overflow (the sanitizer build stops on that) nor name a seat the
// room does not have.
TEST(RoomPage, ProviderSlotsAtTheEndsOfTheirRange)
{
    struct Case {
        const char *name;
        // With two spectator seats, a base of INT32_MAX would put the second one past the range,
        // so the snapshot has none. A base one lower just fits: the seats are INT32_MAX - 1 and
        // INT32_MAX. Subtracting the base 4 from INT32_MIN would overflow as well.
        int first_spectator, member_slot, swap_slot;
        int spectator_seats; // in the snapshot
        int member_seat;     // spectator seat of the member, -1 none
        // Null when the asker's slot is no seat of this room. With three player seats, slot 2 is
        // P3, but slot 3 is past the end and must not be called P4.
        const char *swap_line;
    } cases[] = {
        {"base slot at the top", INT32_MAX, INT32_MIN, INT32_MAX, 0, -1, nullptr},
        {"last seat at the top", INT32_MAX - 1, INT32_MAX, INT32_MAX, 2, 1,
         "They are watching from S2; you would move there and they would take your seat."},
        {"member slot at the bottom", 4, INT32_MIN, INT32_MIN + 1, 2, -1, nullptr},
        {"asker far above the seats", 4, 5, INT32_MAX, 2, 1, nullptr},
        {"asker past the player seats", 0, -5, 3, 0, -1, nullptr},
        {"asker in the last player seat", 0, -5, 2, 0, -1, "They are in P3; you would move there."},
    };
    for (const Case &c : cases) {
        RoomBench b;
        four_seats(b, false);
        b.np.first_spectator = c.first_spectator;
        RoomMember odd = seat(0, "Odd", "acc-odd");
        // Overwrites the harmless slot given to seat() with the extreme one. The member is marked
        // as a spectator, so the snapshot has to look for its place in the spectator table.
        odd.slot = c.member_slot;
        odd.spectator = 1;
        b.np.members.push_back(odd);
        RoomSnapshot s = b.snapshot();
        EXPECT_EQ(s.spectator_seat_count, c.spectator_seats) << c.name;
        // Looks at four entries although at most two are valid, so a name written past the last
        // seat is noticed too. A member_seat of -1 matches no k, which means the name may appear
        // nowhere.
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(std::string(s.spectators[k].name) == "Odd", k == c.member_seat) << c.name << ", seat " << k;
        b.np.swap_pending = true;
        b.np.swap_from = "Odd";
        b.np.swap_from_slot = c.swap_slot;
        b.frame(2);
        // The question itself is asked in each case; only the sentence about the seat depends on
        // the slot.
        EXPECT_TRUE(b.drawn("Keep my seat")) << c.name;
        // Searched by a fragment that both wordings share, so a sentence naming the wrong seat is
        // found and reported instead of passing as absent.
        std::string shown;
        for (const PvsDrawnControl &d : pvs_page_drawn_controls())
            if (d.label.find("you would move there") != std::string::npos)
                shown = d.label;
        EXPECT_EQ(shown, c.swap_line ? c.swap_line : "") << c.name;
    }
}

TEST(RoomPage, ChatFilterAndSending)
{
    testutil::TempDir dir;
    // The moderation list belongs to the process, not to the bench. Loading from a fresh folder
    // starts it empty, and forget_moderation() empties it again at the end.
    pvs_netplay_moderation_load(dir.path().c_str());
    // Level 1 ignores a player and level 2 blocks one. Either hides the lines that player writes.
    pvs_netplay_moderation_set("acc-mute", "Mute", 1);
    pvs_netplay_moderation_set("acc-block", "Block", 2);
    RoomBench b;
    four_seats(b, true);
    b.np.chat = {line("Ann", "acc-ann", "hello all", 1), line("Mute", "acc-mute", "ignored words", 2),
                 line("Block", "acc-block", "blocked words", 3),
                 line("", "acc-mute", "Mute joined the room", 4, false, true),
                 line("Hana", "acc-hana", "my own line", 5, true)};
    b.frame(2);
    EXPECT_TRUE(b.drawn("hello all"));
    EXPECT_TRUE(b.drawn("Ann"));
    EXPECT_FALSE(b.drawn("ignored words"));
    EXPECT_FALSE(b.drawn("blocked words"));
    // Sent under the ignored account, but as a room notice and not as something the player wrote,
    // so it stays visible.
    EXPECT_TRUE(b.drawn("Mute joined the room"));
    EXPECT_TRUE(b.drawn("my own line"));
    EXPECT_EQ(b.m->room_chat_seen, 5);

    // Blanks only: nothing is sent and the field keeps them.
    std::snprintf(b.m->room_chat_edit, sizeof b.m->room_chat_edit, "  \t  ");
    ASSERT_TRUE(b.click("Send"));
    EXPECT_EQ(b.np.count("room_chat_send"), 0);
    // Trimmed on send, then emptied.
    std::snprintf(b.m->room_chat_edit, sizeof b.m->room_chat_edit, "  gl hf  ");
    ASSERT_TRUE(b.click("Send"));
    ASSERT_EQ(b.np.sent.size(), 1u);
    EXPECT_EQ(b.np.sent[0], "gl hf");
    EXPECT_EQ(std::string(b.m->room_chat_edit), "");
    // A refused send puts the unavailable text in the status line.
    b.np.send_result = 1;
    std::snprintf(b.m->room_chat_edit, sizeof b.m->room_chat_edit, "again");
    ASSERT_TRUE(b.click("Send"));
    EXPECT_EQ(std::string(b.m->netplay_status), "Chat is not available in this room.");
    // The text stays in the field after a refusal, so the user can send it again without retyping.
    EXPECT_EQ(std::string(b.m->room_chat_edit), "again");
    forget_moderation(dir);
}

TEST(RoomPage, WithoutChatSlotsTheSidePanelSaysSo)
{
    RoomBench b;
    four_seats(b, true);
    // Removing the send callback alone is enough for the panel to show the notice and leave out
    // the edit field.
    b.np.record.room_chat_send = nullptr;
    b.frame();
    EXPECT_TRUE(b.drawn("This build does not have lobby chat."));
    EXPECT_FALSE(b.drawn("##chat_edit"));
}

TEST(RoomPage, PlayReasonsInOrder)
{
    // All five obstacles are set at once, so the function has to choose which one to name first.
    RoomSnapshot s{};
    s.seated_count = 1;
    s.local_not_ready = 1;
    s.local_files_count = 1;
    s.not_ready_count = 1;
    s.files_needed_count = 1;
    std::vector<std::string> seen;
    // Asks for the reason, notes it, then removes the obstacle that should have been named, in the
    // order users are meant to meet them. A different order inside the function would put other
    // texts into seen.
    for (;;) {
        std::string reason = pvs_netplay_play_block_reason(s);
        // Stored before the empty check, so the final "" is part of the expected list and shows
        // that nothing blocks PLAY any more.
        seen.push_back(reason);
        if (reason.empty())
            break;
        if (s.seated_count < 2)
            s.seated_count = 2;
        else if (s.local_not_ready)
            s.local_not_ready = 0;
        else if (s.local_files_count)
            s.local_files_count = 0;
        else if (s.not_ready_count)
            s.not_ready_count = 0;
        else
            s.files_needed_count = 0;
    }
    std::vector<std::string> expected = {
        "Waiting for another player to join", "Select your copy of the game first",
        "Select the files this lobby's mods need first",
        "Waiting for every player to be ready (their copy of the game, or this lobby's mods)",
        "Waiting for every player to select the files this lobby's mods need", ""};
    EXPECT_EQ(seen, expected);
}

// Walks one room through its stages: the host alone, a guest who is not ready, both ready, and
// then the same room seen from the guest's side.
TEST(RoomPage, FooterPlayFollowsTheRoom)
{
    RoomBench b;
    b.np.is_host = 1;
    b.np.members = {seat(0, "Hana", "acc-hana", true, true)};
    b.frame();
    const PvsDrawnControl *play = b.control("##lobby_play");
    ASSERT_TRUE(play);
    EXPECT_FALSE(play->enabled);
    // The disabled button carries the block reason as its tooltip.
    EXPECT_EQ(play->tooltip, "Waiting for another player to join");

    RoomMember gus = seat(1, "Gus", "acc-gus");
    gus.ready = 0;
    b.np.members.push_back(gus);
    b.frame();
    // Looked up again after each frame, because the previous pointer went with the previous list
    // of controls.
    play = b.control("##lobby_play");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->tooltip, "Waiting for every player to be ready (their copy of the game, or this lobby's mods)");

    b.np.members[1].ready = 1;
    b.frame();
    play = b.control("##lobby_play");
    ASSERT_TRUE(play);
    EXPECT_TRUE(play->enabled);
    EXPECT_TRUE(b.drawn("Settings"));

    // A guest without a verified copy gets the file button, others wait.
    b.np.is_host = 0;
    // Moving the self mark from Hana to Gus, together with is_host, makes this machine the guest.
    b.np.members[0].self = 0;
    b.np.members[1].self = 1;
    b.frame();
    EXPECT_TRUE(b.drawn("Waiting for the host to start\xE2\x80\xA6"));
    EXPECT_TRUE(b.drawn("Room Info"));
    b.m->file_chosen = 0;
    // Without a file the ROM prompt would come up. Marked as dismissed, it stays closed and the
    // footer's own file button is what remains.
    pvs_netplay_room_state().rom_prompt_dismissed = true;
    b.frame();
    EXPECT_TRUE(b.drawn("##lobby_select_rom"));
    EXPECT_FALSE(b.drawn("##lobby_play"));
}

TEST(RoomPage, LeaveLobbyClearsTheRoom)
{
    RoomBench b;
    four_seats(b, true);
    b.m->popup_lobby_mods = 1;
    b.m->room_max_players = 3;
    // Set to a value that leaving must change, as is the dismissed prompt below; starting from 0
    // the checks would prove nothing.
    b.m->list_refresh_requested = 1;
    pvs_netplay_room_state().rom_prompt_dismissed = true;
    b.m->popup_lobby_mods = 0;
    ASSERT_TRUE(b.click("Leave Lobby"));
    EXPECT_TRUE(b.np.called("leave"));
    EXPECT_EQ(b.m->page, PVS_PAGE_LOBBY_BROWSER);
    EXPECT_EQ(b.m->room_is_lan, 0);
    EXPECT_EQ(b.m->list_refresh_requested, 0);
    // Cleared with the room, so that the next room asks for a missing game file again.
    EXPECT_FALSE(pvs_netplay_room_state().rom_prompt_dismissed);
}

TEST(RoomPage, LayoutStacksBelow920)
{
    // One pixel either side of the limit: 919 stacks the two panels and 920 puts them side by
    // side.
    for (float w : {919.0f, 920.0f}) {
        RoomBench b;
        four_seats(b, true);
        b.footer = false;
        b.width = w;
        b.frame(3);
        const PvsDrawnControl *seats = b.control("lobby_seats");
        const PvsDrawnControl *side = b.control("lobby_side");
        ASSERT_TRUE(seats && side) << w;
        float sw = seats->max.x - seats->min.x, cw = side->max.x - side->min.x;
        if (w >= 920.0f) {
            // At 920 the seats get 520, the gap 20 and the side panel 380, which adds up to the
            // full width.
            EXPECT_FLOAT_EQ(sw, w - 400.0f);
            EXPECT_FLOAT_EQ(cw, 380.0f);
            EXPECT_FLOAT_EQ(side->min.x - seats->max.x, 20.0f);
            EXPECT_FLOAT_EQ(side->min.y, seats->min.y);
        } else {
            // When stacked, neither panel gives up width, the side panel has a fixed height, and
            // it starts 12 pixels under the seats.
            EXPECT_FLOAT_EQ(sw, cw) << "both full width";
            EXPECT_FLOAT_EQ(side->max.y - side->min.y, 320.0f);
            EXPECT_NEAR(side->min.y - seats->max.y, 12.0f, 0.5f);
        }
    }
}

TEST(RoomPage, RoomInfoNeverSignsOut)
{
    RoomBench b;
    four_seats(b, true);
    b.m->popup_lobby_settings = 1;
    b.frame(2);
    const PvsDrawnControl *ip = b.control("##lobby_ip");
    const PvsDrawnControl *port = b.control("##lobby_port");
    const PvsDrawnControl *pub = b.control("##lobby_public_ip");
    ASSERT_TRUE(ip && port && pub);
    // The room's address is stored as one string with the port behind a colon. The popup shows the
    // two parts in separate fields, whose tooltips hold the values.
    EXPECT_EQ(ip->tooltip, "192.168.1.20");
    EXPECT_EQ(port->tooltip, "7790");
    EXPECT_EQ(pub->tooltip, "203.0.113.7");
    // The popup has been drawn for two frames by now, so a lookup on each frame would already show
    // as 2.
    EXPECT_EQ(b.np.count("public_address"), 1);
    b.frame(3);
    EXPECT_EQ(b.np.count("public_address"), 1) << "asked once per run";

    // Online: slot 1's address, never slot 96.
    b.m->room_is_lan = 0;
    b.frame(2);
    const PvsDrawnControl *server = b.control("##lobby_server");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->tooltip, "wss://lobby.example");
    // Covers both forms of the popup, since the LAN one was drawn earlier on the same bench.
    EXPECT_EQ(b.np.count("sign_out"), 0);
    ASSERT_TRUE(b.click("Close##lobby_settings"));
    EXPECT_EQ(b.m->popup_lobby_settings, 0);
}

TEST(RoomPage, GameRomNeededUntilLaterOrReady)
{
    RoomBench b;
    four_seats(b, false);
    b.m->file_chosen = 0;
    b.frame(2);
    EXPECT_TRUE(b.drawn("Later"));
    ASSERT_TRUE(b.click("Later"));
    EXPECT_FALSE(b.drawn("Later"));
    // Called directly, without leaving the page. It drops the "Later" answer, so the question
    // returns while the file is still missing.
    pvs_netplay_room_leave_flags(b.m);
    b.frame(2);
    EXPECT_TRUE(b.drawn("Later"));
    // Choosing a file ends the prompt by itself, with no click on "Later".
    b.choose_file();
    b.frame(2);
    EXPECT_FALSE(b.drawn("Later"));
}

TEST(RoomPage, KickOnlyForTheHost)
{
    RoomBench b;
    four_seats(b, true);
    b.frame();
    const PvsDrawnControl *own = b.control("##kick:P1");
    const PvsDrawnControl *guest = b.control("##kick:P2");
    // An empty seat has the kick control as well, with a tooltip saying why there is nobody to
    // kick.
    const PvsDrawnControl *open = b.control("##kick:P3");
    ASSERT_TRUE(own && guest && open);
    EXPECT_FALSE(own->enabled);
    EXPECT_EQ(own->tooltip, "Cannot kick the host");
    EXPECT_TRUE(guest->enabled);
    EXPECT_EQ(open->tooltip, "Open slot");
    ASSERT_TRUE(b.click("##kick:P2"));
    // Labels count seats from 1 and provider calls count slots from 0, so P2 is slot 1.
    EXPECT_TRUE(b.np.called("kick 1"));
}

TEST(RoomPage, LinkLobbyHasTwoConsoleTables)
{
    RoomBench b;
    b.np.kind = 1;
    // Four seats on two consoles: slots 0 and 1 are on Console A, slots 2 and 3 on Console B. Each
    // seat has a drop row even while it is empty.
    b.np.seats = 4;
    b.np.members = {seat(0, "Hana", "acc-hana", true, true), seat(1, "Gus", "acc-gus")};
    b.frame();
    EXPECT_TRUE(b.drawn("ZEZ-Odur lobby"));
    EXPECT_TRUE(b.drawn("Console A \xE2\x80\x94 Players 1 & 2"));
    EXPECT_TRUE(b.drawn("Console B \xE2\x80\x94 Players 3 & 4"));
    EXPECT_TRUE(b.drawn("##member_row_drop:P4"));
    EXPECT_TRUE(b.drawn("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
    // Slot 3 is P4. One player on Console B is enough to replace the two-player note with the drag
    // hint.
    b.np.members.push_back(seat(3, "Ida", "acc-ida"));
    b.frame();
    EXPECT_FALSE(b.drawn("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
    EXPECT_TRUE(b.drawn("Drag a row to move a player to another seat."));
}

// The same control does two jobs. Over the player's own card it offers the card or takes it back.
// For the host over a guest's offered card it switches guest cards for the whole room. Otherwise
// it is drawn but cannot be clicked.
TEST(RoomPage, MemoryCardToggleClicks)
{
    struct Case {
        const char *name;
        // own tells whether the member in P2 is this machine; offered is the state of that
        // member's card before the click.
        bool host, own, offered;
        int guest_cards;
        std::string call; // "" none
        bool clickable;
    } cases[] = {
        {"own card offered", false, true, false, 1, "set_memcard 1 1", true},
        {"own card taken back", false, true, true, 1, "set_memcard 1 0", true},
        {"host turns guest cards off", true, false, true, 1, "set_guest_cards_allowed 0", true},
        {"host allows guest cards", true, false, true, 0, "set_guest_cards_allowed 1", true},
        {"host with a card not offered", true, false, false, 1, "", false},
        {"guest over another's card", false, false, true, 1, "", false},
    };
    // Declared outside the loop because each bench's model only points at it.
    ConsoleProfile psx{};
    psx.id = "psx";
    for (const Case &c : cases) {
        RoomBench b;
        b.m->profile = &psx;
        b.m->prefs.memcard_enabled[0] = 1;
        b.np.is_host = c.host;
        b.np.guest_cards = c.guest_cards;
        RoomMember p2 = seat(1, "Gus", "acc-gus", c.own);
        p2.card_capable = 1;
        p2.has_card = 1;
        p2.card_offered = c.offered;
        // Filled by hand, as the toggle is given the snapshot and the member directly and the page
        // is not drawn.
        RoomSnapshot s{};
        s.is_host = c.host;
        auto draw = [&] {
            pvs_page_clear_drawn_controls();
            // A fixed place, so the pointer position used below lands on the toggle.
            ImGui::SetCursorScreenPos(ImVec2(100.0f, 100.0f));
            pvs_netplay_memcard_toggle(b.m, &b.theme, &b.np.record, s, p2);
        };
        ImGuiIO &io = ImGui::GetIO();
        // The first frame only draws, then the pointer arrives, the button goes down and the
        // button comes up, each in a frame of its own.
        for (int step = 0; step < 4; step++) {
            if (step == 1)
                io.AddMousePosEvent(110.0f, 108.0f);
            if (step == 2)
                io.AddMouseButtonEvent(0, true);
            if (step == 3)
                io.AddMouseButtonEvent(0, false);
            b.imgui.frame(draw);
        }
        const PvsDrawnControl *toggle = b.control("##memcard");
        ASSERT_TRUE(toggle) << c.name;
        EXPECT_EQ(toggle->enabled, c.clickable) << c.name;
        // Counts both kinds of call, so a click that changed the card and the room setting
        // together would fail.
        int calls = b.np.count("set_memcard") + b.np.count("set_guest_cards_allowed");
        if (c.call.empty())
            EXPECT_EQ(calls, 0) << c.name;
        else
            EXPECT_TRUE(calls == 1 && b.np.called(c.call)) << c.name;
        b.m->profile = nullptr;
    }
}

namespace {

// Right-clicks the sender name drawn on the line of the chat text `text`
// and tells whether a player menu opened (closing it again). A line counted
// as the user's own has no menu.
bool sender_has_menu(RoomBench &b, const char *sender, const char *text)
{
    b.frame(2);
    const PvsDrawnControl *line = b.control(text);
    if (!line) {
        // The ASSERT macros need a function that returns void, so the failure is recorded by hand
        // here and the helper returns early.
        ADD_FAILURE() << "not drawn: " << text;
        return false;
    }
    const float y = line->min.y;
    const PvsDrawnControl *name = nullptr;
    // The same name can also stand in the seat table or beside other chat lines. The right one
    // shares its top edge with the text of the line.
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        if (c.label == sender && c.min.y == y)
            name = &c;
    if (!name) {
        ADD_FAILURE() << "no sender " << sender << " beside " << text;
        return false;
    }
    // Taken before the mouse moves, since name points into a list that the next frame replaces.
    ImVec2 at = RoomBench::centre(*name);
    b.mouse(at);
    b.mouse(at, 1, true);
    b.mouse(at, 1, false);
    // Read from ImGui's own stack of open popups while the menu is still up, because the next
    // clicks close it.
    const bool open = !ImGui::GetCurrentContext()->OpenPopupStack.empty();
    // A left click outside closes an open popup. Without it the menu would still be there for the
    // next call and would count as that line's menu.
    b.mouse(ImVec2(-1000.0f, -1000.0f), 0, true);
    b.mouse(ImVec2(-1000.0f, -1000.0f), 0, false);
    EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty()) << "the menu closes again";
    return open;
}

} // namespace

// Online, the user's account known from the room: a line the provider
// marks as the user's own but that carries no account id is the user's own
// (no player menu); a line without an account id and without the mark is
// somebody else's, with the signed-out player's menu.
TEST(RoomPage, ChatLineWithoutAnAccountIdIsOwnByTheProvidersMark)
{
    RoomBench b;
    four_seats(b, true);
    b.m->list_mode = 2;
    b.np.chat = {line("Hana", "", "my line without an account", 1, true),
                 line("Drifter", "", "a signed-out guest speaks", 2, false),
                 line("Hana", "acc-hana", "my line with my account", 3, false)};
    EXPECT_FALSE(sender_has_menu(b, "Hana", "my line without an account"));
    EXPECT_TRUE(sender_has_menu(b, "Drifter", "a signed-out guest speaks"));
    // The provider did not mark this line, but its account is that of Hana, the member of this
    // machine, and that is enough to make it the user's own.
    EXPECT_FALSE(sender_has_menu(b, "Hana", "my line with my account"));
}

// The user's own account is the one of the member marked as this machine,
// wherever the provider lists it: with the host Hana listed before this
// machine's Gus, Hana's lines are somebody else's (hidden while Hana is
// ignored, whatever the provider's mark says) and Gus's lines are the
// user's own, with no player menu.
TEST(RoomPage, ChatOwnAccountIsTheMemberOfThisMachineNotTheFirstListed)
{
    testutil::TempDir dir;
    pvs_netplay_moderation_load(dir.path().c_str());
    pvs_netplay_moderation_set("acc-hana", "Hana", 1);
    RoomBench b;
    four_seats(b, false);
    b.m->list_mode = 2;
    // These three checks guard the setup: the case means something only while the host is listed
    // first and this machine's member comes after.
    ASSERT_STREQ(b.np.members[0].account_id, "acc-hana");
    ASSERT_FALSE(b.np.members[0].self);
    ASSERT_TRUE(b.np.members[1].self);
    // The second line carries the own mark together with Hana's account. Where an account id is
    // present it decides, so this line is hidden like the first one.
    b.np.chat = {line("Hana", "acc-hana", "ignored words", 1, false),
                 line("Hana", "acc-hana", "marked as yours", 2, true), line("Gus", "acc-gus", "my line", 3, false)};
    b.frame(2);
    EXPECT_FALSE(b.drawn("ignored words"));
    EXPECT_FALSE(b.drawn("marked as yours"));
    EXPECT_FALSE(sender_has_menu(b, "Gus", "my line"));
    forget_moderation(dir);
}

// Online: the sender's menu blocks it; the block lands in moderation.ini and
// the sender's lines disappear.
TEST(RoomPage, BlockPlayerFromTheChatHidesTheSender)
{
    testutil::TempDir dir;
    pvs_netplay_moderation_load(dir.path().c_str());
    RoomBench b;
    four_seats(b, true);
    b.m->list_mode = 2;
    b.np.chat = {line("Troll", "acc-troll", "rude words", 1)};
    b.frame(2);
    ASSERT_TRUE(b.drawn("rude words"));
    const PvsDrawnControl *sender = b.control("Troll");
    ASSERT_TRUE(sender);
    ImVec2 at = RoomBench::centre(*sender);
    b.mouse(at);
    b.mouse(at, 1, true);
    b.mouse(at, 1, false);
    ImGuiContext &g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    // The menu's window is taken from the popup stack because its position and size are needed for
    // the search below.
    ImGuiWindow *menu = g.OpenPopupStack.back().Window;
    ASSERT_TRUE(menu);
    // ImGui builds an item's id by hashing its label with the id of the window as the seed, so the
    // entry can be recognised without knowing where it is drawn.
    ImGuiID block = ImHashStr("Block Player", 0, menu->ID);
    bool found = false;
    // Moves the pointer down the middle of the menu, one frame per step, until the wanted entry is
    // hovered. Steps of 3 pixels are smaller than a line of text, so no entry is jumped over.
    for (float y = menu->Pos.y; y < menu->Pos.y + menu->Size.y && !found; y += 3.0f) {
        b.mouse(ImVec2(menu->Pos.x + menu->Size.x * 0.5f, y));
        found = g.HoveredId == block;
        if (found) {
            // Clicks at the height where the entry was just found, before the loop ends.
            b.mouse(ImVec2(menu->Pos.x + menu->Size.x * 0.5f, y), 0, true);
            b.mouse(ImVec2(menu->Pos.x + menu->Size.x * 0.5f, y), 0, false);
        }
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(pvs_netplay_moderation_is_blocked("acc-troll"));
    // The block has to be on disk, not only in memory. The account is searched for from the
    // [blocked] heading onwards, so an entry in a section before it does not count.
    std::string file = testutil::read_text(dir / "moderation.ini");
    size_t section = file.find("[blocked]");
    ASSERT_NE(section, std::string::npos) << file;
    EXPECT_NE(file.find("acc-troll", section), std::string::npos) << file;
    // Moves the pointer off the window and draws again, so the check looks at a page built after
    // the block.
    b.mouse(ImVec2(-1000.0f, -1000.0f));
    b.frame();
    EXPECT_FALSE(b.drawn("rude words"));
    forget_moderation(dir);
}

// ---- Pictures ----

namespace {

// Draws the room in a UiWindow and compares the last picture with the stored one. It sets up its
// own model because RoomBench brings an ImGui context of its own.
void room_picture(const char *golden, bool host, bool settings)
{
    launchertest::AccessorModel model;
    RoomScript np;
    model.host.title = "Net Game";
    model.host.max_players = 2;
    model.host.netplay_enabled = 1;
    model.host.netplay_provider = &np.record;
    LauncherModel &m = model.build();
    m.page = PVS_PAGE_LOBBY_ROOM;
    m.room_is_lan = 1;
    std::snprintf(m.room_address, sizeof m.room_address, "192.168.1.20:7790");
    m.file_chosen = 1;
    std::snprintf(m.file_path, sizeof m.file_path, "/games/net.sfc");
    std::snprintf(m.file_size_text, sizeof m.file_size_text, "1.0 MB");
    m.popup_lobby_settings = settings;
    np.is_host = host;
    np.seats = 3;
    np.spectator_seats = 2;
    np.first_spectator = 4;
    RoomMember sam = seat(4, "Sam", "acc-sam");
    sam.spectator = 1;
    RoomMember gus = seat(1, "Gus", "acc-gus", !host);
    // In the host's picture Gus is not ready, so PLAY is shown blocked; in the guest's picture he
    // is.
    gus.ready = host ? 0 : 1;
    np.members = {seat(0, "Hana", "acc-hana", host, true), gus, sam};
    // The own mark follows the host flag: Gus's line is the user's own in the guest's picture,
    // Hana's in the host's.
    np.chat = {line("Gus", "acc-gus", "hi! ready when you are", 1, !host),
               line("", "", "Sam is watching", 2, false, true),
               line("Hana", "acc-hana", "picking the track", 3, host)};
    // Left over from an earlier test, this state could change what the picture shows.
    pvs_netplay_room_state() = PvsRoomState{};
    LauncherTheme theme = pvs_theme_default();
    uitest::UiWindow win(1000, 700);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic;
    auto draw = [&] {
        // Wherever the display's pointer is, nothing is hovered.
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
        ImGui::BeginChild("page", ImVec2(0.0f, 600.0f));
        pvs_netplay_page_room(&m, &theme);
        ImGui::EndChild();
        ImVec2 p = ImGui::GetCursorScreenPos();
        pvs_netplay_room_footer(&m, &theme, p.x, p.y + 20.0f, 46.0f, ImGui::GetContentRegionAvail().x);
    };
    // Several frames let the layout settle; only the last one is kept for the comparison.
    for (int i = 0; i < 4; i++)
        pic = win.frame(draw);
    // ImGui fades in the dimmed background behind a modal popup. Waiting until the ratio reaches 1
    // keeps the picture independent of frame timing, and the limit of 600 frames ends the loop if
    // no popup opens.
    for (int i = 0; settings && i < 600 && ImGui::GetCurrentContext()->DimBgRatio < 1.0f; i++)
        pic = win.frame(draw);
    // An empty result means the picture matches; otherwise the returned text appears in the
    // failure message.
    EXPECT_EQ(uitest::check_golden(golden, pic), "") << golden;
}

} // namespace

TEST(RoomPagePicture, Host)
{
    room_picture("netplay_room_host", true, false);
}

TEST(RoomPagePicture, Guest)
{
    room_picture("netplay_room_guest", false, false);
}

TEST(RoomPagePicture, LobbySettings)
{
    // The host's room again, this time with the settings popup open over it.
    room_picture("netplay_room_lobby_settings", true, true);
}
