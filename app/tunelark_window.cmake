# tunelark --window's tests: the window's run against the headless one on Xvfb (the result,
# and a touch script played as mouse and finger events), its screenshot, and the run without a
# display.
if(VYX_TESTS)
  set(VQ_WINDOW_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/window_tests)
  vyx_window_command(NAME tunelark_window_result LABELS game
    COMMAND ${VQ_WINDOW_TESTS}/same_as_headless.sh $<TARGET_FILE:tunelark> --autoplay songIndex=0)
  vyx_window_command(NAME tunelark_window_mouse LABELS game
    COMMAND ${VQ_WINDOW_TESTS}/same_as_headless.sh $<TARGET_FILE:tunelark> --events
      --script ${VQ_WINDOW_TESTS}/frets.touch songIndex=0)
  vyx_window_command(NAME tunelark_window_screenshot LABELS game
    COMMAND ${VQ_WINDOW_TESTS}/screenshot.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:kq>)
  # A star-power run: the headless result, and a snapshot's screenshot shows the slide.
  vyx_window_command(NAME tunelark_window_star_power_slide LABELS game
    COMMAND ${VQ_WINDOW_TESTS}/star_power_slide.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  vyx_window_command(NAME tunelark_window_no_graphics LABELS game
    COMMAND ${VQ_WINDOW_TESTS}/no_graphics.sh $<TARGET_FILE:tunelark>)
  vyx_window_command(NAME tunelark_window_refused_early LABELS game
    COMMAND ${VQ_WINDOW_TESTS}/refused_early.sh $<TARGET_FILE:tunelark>)
  # The sound device as the game opens it: where there is none, the run says nothing of it
  # (no ALSA library lines) and plays on.
  vyx_window_command(NAME tunelark_window_quiet_sound LABELS "game;app"
    COMMAND $<TARGET_FILE:tunelark> --window --frames 5 --autoplay)
  set_tests_properties(tunelark_window_quiet_sound PROPERTIES PASS_REGULAR_EXPRESSION "\"frames\":5"
    FAIL_REGULAR_EXPRESSION "ALSA lib|[A-Za-z]+\\.cpp : [0-9]+")
  # The program shell in the window: a UI script walks the life cycle; a failing one exits 1
  # naming its line, with a dump and a screenshot.
  vyx_window_command(NAME tunelark_shell_life_cycle LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_life_cycle.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The user defaults in the data folder: the launch's English language list written there.
  vyx_window_command(NAME tunelark_shell_defaults LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_defaults.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The save store over the real song list: the shell's quit save writes each song's results.
  vyx_window_command(NAME tunelark_shell_savestore LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_savestore.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The social session at launch from the data folder's defaults: none without a key.
  vyx_window_command(NAME tunelark_shell_social_launch LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_social_launch.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The start-up screen's logos, black and spinner, and its final state.
  vyx_window_command(NAME tunelark_shell_start_up LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_start_up.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The start-up screen before the game's graphics start (the main thread presents it) and after
  # the hand-over of the window's context to the render thread.
  vyx_window_command(NAME tunelark_shell_before_graphics LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_before_graphics.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The kit over the last scene picture while no game frame comes (the game in the background).
  vyx_window_command(NAME tunelark_shell_scene_under_kit LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_scene_under_kit.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The game's 3D scene under the kit: the main menu's venue, the song's stage as the direct play's.
  vyx_window_command(NAME tunelark_shell_scene_shown LABELS "game;app;shell;play"
    COMMAND ${VQ_WINDOW_TESTS}/shell_scene_shown.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The game in the background before its first frame: the render thread presents the kit
  # all the same once the window is handed over (its scene would be magenta; it stays black).
  vyx_window_command(NAME tunelark_shell_idle_before_frame LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_idle_before_frame.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # A song's frames the kit draws nothing over, then the pause: the pause menu over the song's
  # last frame, copied at the first idle present from the kept back buffer.
  vyx_window_command(NAME tunelark_shell_idle_after_play LABELS "game;app;shell;play"
    COMMAND ${VQ_WINDOW_TESTS}/shell_idle_after_play.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The kit walked as a user taps it: a test menu that only the test's own data folder
  # names (decision 930); its dumps and pictures stay in artifacts/kit_walk.
  vyx_window_command(NAME xw_kit_walk LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/kit_walk.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data
      ${CMAKE_BINARY_DIR}/artifacts/kit_walk)
  # The promotion screen against the loopback server: the picture with its link, a tap to the
  # browser and back; don't-ask, then a launch straight on; a stalled picture. Each run plays
  # on a copy of the data folder (the store and the settings are written there).
  find_package(PNG REQUIRED)
  add_executable(promo_test_server ${VQ_WINDOW_TESTS}/promo_server.cpp)
  target_link_libraries(promo_test_server PRIVATE vyx_zqtest PNG::PNG)
  foreach(promo link dont_ask stalled)
    vyx_window_command(NAME tunelark_shell_promo_${promo} LABELS "game;app;shell"
      COMMAND ${VQ_WINDOW_TESTS}/shell_promo.sh ${promo} $<TARGET_FILE:tunelark> $<TARGET_FILE:promo_test_server>
        ${CMAKE_BINARY_DIR}/data)
  endforeach()
  # The main menu: the welcome prompt on the first run only, the connect pop-up offline.
  vyx_window_command(NAME tunelark_shell_main_menu LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_main_menu.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The welcome prompt's Yes: the first tutorial's slideshow, its pop-up and its pages.
  vyx_window_command(NAME tunelark_shell_tutorial_welcome LABELS "game;app;shell;profileui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_tutorial_welcome.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The avatar screens' posted messages in the message log (Profile, Outfits, Torso and back).
  vyx_window_command(NAME tunelark_shell_avatar_messages LABELS "game;app;shell;profileui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_avatar_messages.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The photo booth: the game's screenshot as a file of the size asked, and its headshot crop.
  vyx_window_command(NAME tunelark_shell_photo_booth LABELS "game;app;shell;profileui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_photo_booth.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # --servers: the shell's world connects to zqserver (free ports); a bad server file is refused.
  vyx_window_command(NAME tunelark_shell_online LABELS "game;app;shell;online"
    COMMAND ${VQ_WINDOW_TESTS}/shell_online.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
      $<TARGET_FILE:zq-discovery-server> ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(tunelark_shell_online PROPERTIES TIMEOUT 400)
  # The account screen (opened by the UI script): the hub, Facebook linked through the provider.
  vyx_window_command(NAME tunelark_shell_account_prompt LABELS "game;app;shell;online;onlineui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_account_prompt.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
      $<TARGET_FILE:zq-discovery-server> ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(tunelark_shell_account_prompt PROPERTIES TIMEOUT 400)
  # The same on an account named first (a first run names it on the leaderboard name screen).
  vyx_window_command(NAME tunelark_shell_account_prompt_named LABELS "game;app;shell;online;onlineui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_account_prompt.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
      $<TARGET_FILE:zq-discovery-server> ${CMAKE_BINARY_DIR}/data named)
  set_tests_properties(tunelark_shell_account_prompt_named PROPERTIES TIMEOUT 400)
  # The community walk from a fresh install: the leaderboard name, then the guitar rock ranks
  # around the player (zqcli's 25 rivals), the next ten and a row's profile.
  vyx_window_command(NAME tunelark_shell_community_boards LABELS "game;app;shell;online;onlineui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_community_boards.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
      $<TARGET_FILE:zq-discovery-server> $<TARGET_FILE:zqcli> ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(tunelark_shell_community_boards PROPERTIES TIMEOUT 600)
  # The mail walk: the test's message of the day (News, New Content, a player's Update with a
  # head shot zqcli put) from the news ticker: the browser, the store, the avatar, the counters.
  vyx_window_command(NAME tunelark_shell_mail_walk LABELS "game;app;shell;online;onlineui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_mail_walk.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
      $<TARGET_FILE:zq-discovery-server> $<TARGET_FILE:zqcli> ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(tunelark_shell_mail_walk PROPERTIES TIMEOUT 300)
  # The lobby stopped under an artist's details (the lost-connection pop-up, the store offline)
  # and under the leaderboards (the spinner stays, back works); started again, it reads again.
  vyx_window_command(NAME tunelark_shell_lobby_faults LABELS "game;app;shell;online;onlineui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_lobby_faults.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
      $<TARGET_FILE:zq-discovery-server> $<TARGET_FILE:zqcli> ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(tunelark_shell_lobby_faults PROPERTIES TIMEOUT 300)
  # The store walk as a new player clicks it (buy pack 2, My Songs, delete pack 1, Quick Play),
  # and its faults: a damaged pack's download (then the next start installs it), the store
  # stand-in down.
  foreach(mode walk damaged down)
    vyx_window_command(NAME tunelark_shell_store_${mode} LABELS "game;app;shell;online;onlineui"
      COMMAND ${VQ_WINDOW_TESTS}/shell_store.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
        $<TARGET_FILE:zq-discovery-server> ${CMAKE_BINARY_DIR}/data ${mode})
    set_tests_properties(tunelark_shell_store_${mode} PROPERTIES TIMEOUT 400)
  endforeach()
  # The UI script's run (zqserver ctl against a running zqserver) and open (a screen by class).
  vyx_window_command(NAME tunelark_shell_run_open LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_run_open.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
      ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(tunelark_shell_run_open PROPERTIES TIMEOUT 600)
  # The photo booth with its screenshot refused: the placeholder, the headshot and confirm off.
  vyx_window_command(NAME tunelark_shell_photo_booth_refused LABELS "game;app;shell;profileui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_photo_booth_refused.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The photo booth's headshot write made to fail after a first one: the pop-up, the old file
  # kept, no upload asked.
  vyx_window_command(NAME tunelark_shell_photo_save_failed LABELS "game;app;shell;profileui"
    COMMAND ${VQ_WINDOW_TESTS}/shell_photo_save_failed.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The rock-rank brag's faults: the provider's server error, then offline; the button kept.
  vyx_window_command(NAME tunelark_shell_share_faults LABELS "game;app;shell;profileui;online"
    COMMAND ${VQ_WINDOW_TESTS}/shell_share_faults.sh $<TARGET_FILE:tunelark> $<TARGET_FILE:zqserver>
      $<TARGET_FILE:zq-discovery-server> ${CMAKE_BINARY_DIR}/data)
  set_tests_properties(tunelark_shell_share_faults PROPERTIES TIMEOUT 400)
  # Quick play: the song list and the first row's set-up.
  vyx_window_command(NAME tunelark_shell_song_list LABELS "game;app;shell;play"
    COMMAND ${VQ_WINDOW_TESTS}/shell_song_list.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The shell's song switches: --autoplay, --virtual-time and --fps-report over a test screen
  # that starts and restarts a song; both result lines equal --headless's; the HUD's pause.
  vyx_window_command(NAME tunelark_shell_song LABELS "game;app;shell"
    COMMAND ${VQ_WINDOW_TESTS}/shell_song.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data)
  # The play flow's walk as a new user clicks it: three result lines equal to --headless's, the
  # screens' texts, the store's best result and counters; pictures in artifacts/play_walk.
  vyx_window_command(NAME xw_play_walk LABELS "game;app;shell;play"
    COMMAND ${VQ_WINDOW_TESTS}/play_walk.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data
      ${PROJECT_SOURCE_DIR}/content/scripts/play-flow.ui ${CMAKE_BINARY_DIR}/artifacts/play_walk)
  set_tests_properties(xw_play_walk PROPERTIES TIMEOUT 900)
  # The challenge screens' walk: the result line equal to --headless's, the screens' texts, the
  # Duro Ruredo's sentence and Go over the saved store, the completions and the viewer's start
  # in the store; pictures in artifacts/challenges_walk.
  vyx_window_command(NAME xw_challenges_walk LABELS "game;app;shell;play"
    COMMAND ${VQ_WINDOW_TESTS}/challenges_walk.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data
      ${PROJECT_SOURCE_DIR}/interface/play/tests/challenges.ui
      ${PROJECT_SOURCE_DIR}/interface/play/tests/challenges_suggestion.ui ${CMAKE_BINARY_DIR}/artifacts/challenges_walk)
  set_tests_properties(xw_challenges_walk PROPERTIES TIMEOUT 900)
  # The statistics walk: three --headless --save songs, then every play, best, star, accuracy,
  # streak and notes-hit value the statistics screens show equals the result lines'.
  vyx_window_command(NAME xw_profile_stats_walk LABELS "game;app;shell;profileui"
    COMMAND ${VQ_WINDOW_TESTS}/profile_stats_walk.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data
      ${PROJECT_SOURCE_DIR}/content/scripts/profile-stats.ui ${CMAKE_BINARY_DIR}/artifacts/profile_stats_walk)
  set_tests_properties(xw_profile_stats_walk PROPERTIES TIMEOUT 900)
  # The avatar walk: a top and its colour, the eyes, the inserted booth's shot and crop, the
  # album; the hub's one save in the message log and the store; after a restart, the same.
  vyx_window_command(NAME xw_profile_avatar_walk LABELS "game;app;shell;profileui"
    COMMAND ${VQ_WINDOW_TESTS}/profile_avatar_walk.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data
      ${PROJECT_SOURCE_DIR}/content/scripts/profile-avatar.ui ${PROJECT_SOURCE_DIR}/content/scripts/profile-avatar-again.ui
      ${CMAKE_BINARY_DIR}/artifacts/profile_avatar_walk)
  set_tests_properties(xw_profile_avatar_walk PROPERTIES TIMEOUT 900)
  # The gender walk: Body -> Gender there and back, covered until the avatar is rebuilt, each
  # gender's head shapes, the male outfit worn again (the screens, the store); after a restart too.
  vyx_window_command(NAME xw_profile_gender_walk LABELS "game;app;shell;profileui"
    COMMAND ${VQ_WINDOW_TESTS}/profile_gender_walk.sh $<TARGET_FILE:tunelark> ${CMAKE_BINARY_DIR}/data
      ${PROJECT_SOURCE_DIR}/content/scripts/profile-gender.ui ${PROJECT_SOURCE_DIR}/content/scripts/profile-gender-again.ui
      ${CMAKE_BINARY_DIR}/artifacts/profile_gender_walk)
  set_tests_properties(xw_profile_gender_walk PROPERTIES TIMEOUT 600)
  vyx_after_first_run(tunelark_window_result tunelark_window_mouse tunelark_window_screenshot
    tunelark_window_star_power_slide tunelark_window_no_graphics tunelark_window_refused_early
    tunelark_window_quiet_sound)
  # Not under Xvfb: a display no server serves (no_display.sh picks one).
  add_test(NAME tunelark_window_no_display COMMAND ${VQ_WINDOW_TESTS}/no_display.sh $<TARGET_FILE:tunelark>)
  set_tests_properties(tunelark_window_no_display PROPERTIES LABELS "game;window")
  add_test(NAME tunelark_shell_no_display COMMAND ${VQ_WINDOW_TESTS}/shell_no_display.sh $<TARGET_FILE:tunelark>)
  set_tests_properties(tunelark_shell_no_display PROPERTIES LABELS "game;window;shell")
  if(VYX_SANITIZE MATCHES address)
    # SDL's video start-up that fails keeps what D-Bus made (the window tests' suppressions).
    set_tests_properties(tunelark_window_no_display tunelark_shell_no_display PROPERTIES ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/window/tests/lsan_window.supp:print_suppressions=0")
  endif()
endif()

# The screenshot's content against the game's projection, sprite content and HUD font (the
# program runs tunelark --window and reads the data folder as the game does).
vyx_window_tests(vyx_game ${CMAKE_CURRENT_SOURCE_DIR}/window_tests vyx_game "game")
if(TARGET vyx_game_window_tests)
  target_compile_definitions(vyx_game_window_tests PRIVATE VQ_TUNELARK="$<TARGET_FILE:tunelark>"
    VQ_SAMPLE_DATA="${CMAKE_BINARY_DIR}/data")
  # The test reads the screenshot with libpng itself, apart from the engine writer it checks.
  find_package(PNG REQUIRED)
  target_link_libraries(vyx_game_window_tests PRIVATE PNG::PNG)
  add_dependencies(vyx_game_window_tests tunelark game_data)
  vyx_after_first_run(vyx_game_window_tests)
endif()
