// The everyday comforts in the GTK backend: the window's commands as window actions with keys
// (the page sees each key first) and mouse buttons, full screen, find in page (the find bar over
// the web view, on the engine's find controller), printing through the toolkit's print dialog,
// the shell's own context-menu downloads, links for other applications, spelling, and the
// download notices. Every decision is the core's (window_core's "Comforts"); this file reports
// what GTK and WebKit tell and carries out what the core asks.
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtkunixprint.h>

#include "common/keys.hpp"
#include "gtk/gtk_objects.hpp"

namespace webshell::detail {
namespace {

constexpr guint32 k_find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The print settings and page setup the user chose last, offered by the next print dialog.
GtkPrintSettings* g_print_settings = nullptr;
GtkPageSetup* g_page_setup = nullptr;

window_record& record(gpointer data) {
  return *static_cast<window_record*>(data);
}

// ---------------------------------------------------------------------------------------------
// Commands: window actions, so that each acts on its own window.

// The window actions of the menus' commands, so that each acts on its own window. Their keys are
// not the actions' (application accelerators would take a key before the page sees it): see
// on_shell_key.
struct command_action {
  const char* name;
  window_command command;
};
constexpr command_action k_commands[] = {
    {"back", window_command::back},
    {"forward", window_command::forward},
    {"reload-from-network", window_command::reload_from_network},
    {"full-screen", window_command::toggle_full_screen},
    {"find", window_command::find},
    {"print", window_command::print},
};

void add_command_actions(window_record& rec) {
  for (const auto& c : k_commands) {
    g_autoptr(GSimpleAction) action = g_simple_action_new(c.name, nullptr);
    g_object_set_data(G_OBJECT(action), "webshell-command", const_cast<command_action*>(&c));
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer data) {
                       const auto* command = static_cast<const command_action*>(
                           g_object_get_data(G_OBJECT(a), "webshell-command"));
                       guarded("command", [&] { record(data).core.command(command->command); });
                     }),
                     &rec);
    g_action_map_add_action(G_ACTION_MAP(rec.window), G_ACTION(action));
  }
}

GdkModifierType gdk_modifiers(unsigned modifiers) {
  unsigned mods = 0;
  if ((modifiers & key_ctrl) != 0) mods |= GDK_CONTROL_MASK;
  if ((modifiers & key_shift) != 0) mods |= GDK_SHIFT_MASK;
  if ((modifiers & key_alt) != 0) mods |= GDK_ALT_MASK;
  return static_cast<GdkModifierType>(mods);
}

}  // namespace

// The shell's command for the key press `controller` handles, from the core's table, each
// combination matched as the toolkit matches its own shortcuts (in the keyboard's other layouts
// too); nothing for any other key.
std::optional<window_command> shell_key(GtkEventController* controller) {
  GdkEvent* event = gtk_event_controller_get_current_event(controller);
  if (event == nullptr) return std::nullopt;
  for (const auto& b : shell_keys(key_platform::linux_desktop)) {
    const guint keyval = gdk_keyval_from_name(std::string(b.chord.key).c_str());
    if (gdk_key_event_matches(event, keyval, gdk_modifiers(b.chord.modifiers)) == GDK_KEY_MATCH_EXACT)
      return b.command;
  }
  return std::nullopt;
}

namespace {

// Before the page: a page the core gives no key first (one the access policy admits to nothing)
// cannot keep any from the shell. Keys typed into the shell's own fields (the find bar) go there.
gboolean on_shell_key_first(GtkEventController* controller, guint, guint, GdkModifierType, gpointer data) {
  auto& rec = record(data);
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(rec.window));
  if (focus != nullptr && focus != GTK_WIDGET(rec.view) &&
      !gtk_widget_is_ancestor(focus, GTK_WIDGET(rec.view)))
    return FALSE;
  const auto command = shell_key(controller);
  if (!command) return FALSE;
  return guarded("key", [&] { return rec.core.key_before_page(*command); }) ? TRUE : FALSE;
}

// After the page: the web view hands a key press on to the window once the page has left it
// (no handler called preventDefault) and the engine's own editing did nothing with it.
gboolean on_shell_key_left(GtkEventController* controller, guint, guint, GdkModifierType, gpointer data) {
  const auto command = shell_key(controller);
  if (!command) return FALSE;
  guarded("key", [&] { record(data).core.key_left_by_page(*command); });
  return TRUE;
}

// Mouse buttons 8 and 9 (back and forward on most mice) anywhere in the window.
void on_button(GtkGestureClick* gesture, int, double, double, gpointer data) {
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  if (button != 8 && button != 9) return;
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  guarded("command",
          [&] { record(data).core.command(button == 8 ? window_command::back : window_command::forward); });
}

// The toolkit's own inspector (GtkWindow's Ctrl+Shift+I and Ctrl+Shift+D, which the toolkit's
// settings enable by default) is never offered: it would show and change the shell's inner
// workings. The window takes both keys before anything else sees them; development builds open the
// web inspector on Ctrl+Shift+I instead.
gboolean on_inspector_keys(GtkEventControllerKey*, guint key, guint, GdkModifierType state, gpointer data) {
  const auto mods = state & gtk_accelerator_get_default_mod_mask();
  if (mods != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return FALSE;
  const guint lower = gdk_keyval_to_lower(key);
  if (lower != GDK_KEY_i && lower != GDK_KEY_d) return FALSE;
#ifdef WEBSHELL_DEVELOPER_TOOLS
  if (lower == GDK_KEY_i) webkit_web_inspector_show(webkit_web_view_get_inspector(record(data).view));
#else
  (void)data;
#endif
  return TRUE;
}

// The shell's own dialogs (the save dialog, the questions, the print dialog) take the toolkit's
// inspector keys too, and open nothing with them.
gboolean swallow_inspector_keys(GtkEventControllerKey*, guint key, guint, GdkModifierType state, gpointer) {
  const auto mods = state & gtk_accelerator_get_default_mod_mask();
  if (mods != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return FALSE;
  const guint lower = gdk_keyval_to_lower(key);
  return lower == GDK_KEY_i || lower == GDK_KEY_d ? TRUE : FALSE;
}

}  // namespace

void keep_inspector_away(GtkWindow* dialog) {
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(swallow_inspector_keys), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(dialog), keys);
}

namespace {

// ---------------------------------------------------------------------------------------------
// The find bar: over the page's top right corner, so the page keeps its size.

void on_find_changed(GtkSearchEntry* entry, gpointer data) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(entry));
  guarded("find", [&] { record(data).core.find_text_changed(text ? text : ""); });
}

// Enter: the next match; Shift+Enter: the one before; Escape closes the bar.
gboolean on_find_key(GtkEventControllerKey*, guint key, guint, GdkModifierType state, gpointer data) {
  auto& rec = record(data);
  if (key == GDK_KEY_Escape) {
    guarded("find", [&] { rec.core.find_closed(); });
    return TRUE;
  }
  if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return FALSE;
  const find_step step = (state & GDK_SHIFT_MASK) != 0 ? find_step::previous : find_step::next;
  guarded("find", [&] { rec.core.find_step_requested(step); });
  return TRUE;
}

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

GtkWidget* make_find_bar(window_record& rec) {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_add_css_class(bar, "toolbar");
  gtk_widget_add_css_class(bar, "background");
  gtk_widget_set_halign(bar, GTK_ALIGN_END);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_margin_top(bar, 6);
  gtk_widget_set_margin_end(bar, 12);
  rec.find_entry = gtk_search_entry_new();
  gtk_search_entry_set_search_delay(GTK_SEARCH_ENTRY(rec.find_entry), 0);
  gtk_widget_set_size_request(rec.find_entry, 220, -1);
  g_signal_connect(rec.find_entry, "search-changed", G_CALLBACK(on_find_changed), &rec);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_find_key), &rec);
  // The entry's own Ctrl+G and Ctrl+Shift+G (F3 and Shift+F3 are the window's, see on_shell_key_left).
  g_signal_connect_swapped(rec.find_entry, "next-match", G_CALLBACK(+[](gpointer data) {
                             guarded("find", [&] { record(data).core.command(window_command::find_next); });
                           }),
                           &rec);
  g_signal_connect_swapped(rec.find_entry, "previous-match", G_CALLBACK(+[](gpointer data) {
                             guarded("find",
                                     [&] { record(data).core.command(window_command::find_previous); });
                           }),
                           &rec);
  gtk_widget_add_controller(rec.find_entry, keys);
  rec.find_count = gtk_label_new(nullptr);
  gtk_widget_add_css_class(rec.find_count, "dim-label");
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match (Shift+Enter)");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match (Enter)");
  GtkWidget* close = icon_button("window-close-symbolic", "Close (Escape)");
  g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](gpointer data) {
                             guarded("find",
                                     [&] { record(data).core.find_step_requested(find_step::previous); });
                           }),
                           &rec);
  g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](gpointer data) {
                             guarded("find", [&] { record(data).core.find_step_requested(find_step::next); });
                           }),
                           &rec);
  g_signal_connect_swapped(
      close, "clicked",
      G_CALLBACK(+[](gpointer data) { guarded("find", [&] { record(data).core.find_closed(); }); }), &rec);
  for (GtkWidget* w : {rec.find_entry, rec.find_count, previous, next, close})
    gtk_box_append(GTK_BOX(bar), w);
  gtk_widget_set_visible(bar, FALSE);
  rec.find_bar = bar;
  return bar;
}

void on_found(WebKitFindController*, guint matches, gpointer data) {
  guarded("find", [&] { record(data).core.find_counted(record(data).find_search, matches); });
}

void on_not_found(WebKitFindController*, gpointer data) {
  guarded("find", [&] { record(data).core.find_counted(record(data).find_search, 0); });
}

// ---------------------------------------------------------------------------------------------
// Printing: the toolkit's print dialog, as a window of the application above the page's (not
// modal, like the save dialog: nothing may keep the user from the window's close button); the
// engine prints the page with what the user chose there.

void on_print_response(GtkDialog* dialog, int response, gpointer data) {
  auto& rec = record(data);
  if (response == GTK_RESPONSE_OK) {
    GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
    g_set_object(&g_page_setup, gtk_print_unix_dialog_get_page_setup(chooser));
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(chooser);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(chooser))
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    g_clear_object(&g_print_settings);
    g_print_settings = settings;  // the dialog gave a new reference
    WebKitPrintOperation* operation = webkit_print_operation_new(rec.view);
    webkit_print_operation_set_print_settings(operation, g_print_settings);
    webkit_print_operation_set_page_setup(operation, g_page_setup);
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                       say(std::string("printing failed: ") + error->message);
                     }),
                     nullptr);
    // The operation lives until it has finished.
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) {
                       g_idle_add_full(
                           G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, op,
                           g_object_unref);
                     }),
                     nullptr);
    webkit_print_operation_print(operation);
  }
  gtk_window_destroy(GTK_WINDOW(dialog));
  guarded("print", [&] { rec.core.print_dialog_closed(); });
}

// The page's window.print(): the core decides whether the dialog opens; the engine's own (modal)
// dialog never does.
gboolean on_page_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  guarded("print", [&] { record(data).core.page_print_requested(); });
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The context menu: the engine's own "save" items start a download that the engine attributes to
// the page's frame; the shell's replacements start it as the user's (see shell_menu_download).

struct menu_save {
  WebKitContextMenuAction engine;
  const char* label;
};
constexpr menu_save k_menu_saves[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "_Download Linked File"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "Sa_ve Image As"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "Download _Video"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "Download _Audio"},
};

const char* saved_address(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return webkit_hit_test_result_get_link_uri(hit);
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return webkit_hit_test_result_get_image_uri(hit);
    default:
      return webkit_hit_test_result_get_media_uri(hit);
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data) {
  auto& rec = record(data);
  const guint n = webkit_context_menu_get_n_items(menu);
  bool spelling = false;
  for (guint i = 0; i < n; ++i) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING ||
        action == WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING) {
      // The engine enables these only while the misspelt word is selected, and its right-click
      // leaves just the caret in the word: the word is selected below (as on macOS), and the
      // items, which act on the selection, are offered as they are then.
      webkit_context_menu_remove(menu, item);
      webkit_context_menu_insert(menu, webkit_context_menu_item_new_from_stock_action(action),
                                 static_cast<gint>(i));
      spelling = true;
      continue;
    }
    for (const auto& save : k_menu_saves) {
      const char* address = save.engine == action ? saved_address(action, hit) : nullptr;
      if (address == nullptr) continue;
      g_autoptr(GSimpleAction) own = g_simple_action_new("save", G_VARIANT_TYPE_STRING);
      g_signal_connect(own, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer d) {
                         const std::string url = g_variant_get_string(target, nullptr);
                         guarded("save", [&] { record(d).core.shell_menu_download(url); });
                       }),
                       &rec);
      WebKitContextMenuItem* replacement =
          webkit_context_menu_item_new_from_gaction(G_ACTION(own), save.label, g_variant_new_string(address));
      webkit_context_menu_remove(menu, item);
      webkit_context_menu_insert(menu, replacement, static_cast<gint>(i));
      break;
    }
  }
  if (spelling) webkit_web_view_execute_editing_command(rec.view, "SelectWord");
  // The window shows no menu bar: the user forgets the pages' answers here.
  g_autoptr(GSimpleAction) forget = g_simple_action_new("forget-permissions", nullptr);
  g_signal_connect(forget, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
                     guarded("permissions", [&] { app_forget_answers(*record(d).state); });
                   }),
                   &rec);
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                       G_ACTION(forget), "_Forget Website Permissions", nullptr));
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Download notices: a small list over the page's bottom right corner.

GtkWidget* make_download_list(window_record& rec) {
  GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_halign(list, GTK_ALIGN_END);
  gtk_widget_set_valign(list, GTK_ALIGN_END);
  gtk_widget_set_margin_bottom(list, 12);
  gtk_widget_set_margin_end(list, 12);
  gtk_widget_set_visible(list, FALSE);
  rec.download_list = list;
  return list;
}

// What a button of a download's row reports, for which download.
struct row_target {
  window_record* rec;
  std::uint64_t id;
  void (*what)(window_core&, std::uint64_t);
};

// A button of a download's row that reports `what` for that download.
GtkWidget* row_button(window_record& rec, std::uint64_t id, GtkWidget* button,
                      void (*what)(window_core&, std::uint64_t)) {
  g_signal_connect_data(
      button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        auto* t = static_cast<row_target*>(data);
        guarded("download", [&] { t->what(t->rec->core, t->id); });
      }),
      new row_target{&rec, id, what}, [](gpointer data, GClosure*) { delete static_cast<row_target*>(data); },
      GConnectFlags(0));
  return button;
}

GtkWidget* make_download_row(window_record& rec, std::uint64_t id, const download_notice& notice) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_add_css_class(row, "toolbar");
  gtk_widget_add_css_class(row, "background");
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* label = gtk_label_new(notice.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_box_append(GTK_BOX(text), label);
  if (notice.now == download_notice::state::running) {
    GtkWidget* bar = gtk_progress_bar_new();
    if (notice.fraction) {
      gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), *notice.fraction);
    } else {
      gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
    }
    gtk_box_append(GTK_BOX(text), bar);
  } else if (notice.now == download_notice::state::failed) {
    gtk_widget_add_css_class(label, "error");
  }
  gtk_box_append(GTK_BOX(row), text);
  if (notice.offers_folder) {
    gtk_box_append(GTK_BOX(row),
                   row_button(rec, id, gtk_button_new_with_mnemonic("_Open Folder"),
                              [](window_core& c, std::uint64_t i) { c.download_folder_requested(i); }));
  }
  if (notice.now != download_notice::state::running) {
    GtkWidget* close = icon_button("window-close-symbolic", "Close");
    gtk_box_append(GTK_BOX(row), row_button(rec, id, close, [](window_core& c, std::uint64_t i) {
                     c.download_dismissed(i);
                   }));
  }
  return row;
}

// Spelling in text fields, in the user's languages where the engine has their dictionaries, in
// English otherwise. The engine keeps only the languages it found a dictionary for.
void check_spelling(WebKitWebContext* context) {
  if (g_object_get_data(G_OBJECT(context), "webshell-spelling") != nullptr) return;
  g_object_set_data(G_OBJECT(context), "webshell-spelling", context);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  const auto set = [context](const std::vector<std::string>& languages) {
    std::vector<const char*> list;
    for (const auto& l : languages) list.push_back(l.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, list.data());
    const char* const* kept = webkit_web_context_get_spell_checking_languages(context);
    return kept != nullptr && kept[0] != nullptr;
  };
  if (!set(spelling_languages(g_getenv))) set({std::string(k_fallback_spelling_language)});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// What the core asks of the window.

void window_record::go_back() {
  webkit_web_view_go_back(view);
}

void window_record::go_forward() {
  webkit_web_view_go_forward(view);
}

void window_record::reload_from_network() {
  webkit_web_view_reload_bypass_cache(view);
}

void window_record::edit(editing e) {
  webkit_web_view_execute_editing_command(
      view, e == editing::undo ? WEBKIT_EDITING_COMMAND_UNDO : WEBKIT_EDITING_COMMAND_REDO);
}

void window_record::set_full_screen(bool on) {
  on ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
}

// The engine marks the current match by selecting it, and paints the selection of a web view
// without the keyboard (the find bar has it) in the theme's pale grey for an inactive selection:
// while the bar shows, a selection is painted in the colours a browser gives the found text. A
// page's own selection colours still win (a user style sheet comes before the page's).
constexpr const char* k_find_style = "::selection { background-color: #ff9632; color: #000; }";

void window_record::show_find_bar(bool shown) {
  gtk_widget_set_visible(find_bar, shown);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (shown && find_style == nullptr) {
    find_style = webkit_user_style_sheet_new(k_find_style, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, find_style);
  } else if (!shown && find_style != nullptr) {
    webkit_user_content_manager_remove_style_sheet(content, find_style);
    webkit_user_style_sheet_unref(find_style);
    find_style = nullptr;
  }
  if (shown) {
    gtk_widget_grab_focus(find_entry);
    gtk_editable_select_region(GTK_EDITABLE(find_entry), 0, -1);
    return;
  }
  // The text goes without a search of its own (the core has ended it).
  g_signal_handlers_block_by_func(find_entry, reinterpret_cast<gpointer>(on_find_changed), this);
  gtk_editable_set_text(GTK_EDITABLE(find_entry), "");
  g_signal_handlers_unblock_by_func(find_entry, reinterpret_cast<gpointer>(on_find_changed), this);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

void window_record::find(const std::string& text, find_step step, std::uint64_t search) {
  find_search = search;
  WebKitFindController* finder = webkit_web_view_get_find_controller(view);
  if (text.empty()) {
    webkit_find_controller_search_finish(finder);
    return;
  }
  switch (step) {
    case find_step::first:
      webkit_find_controller_search(finder, text.c_str(), k_find_options, k_max_find_matches + 1);
      webkit_find_controller_count_matches(finder, text.c_str(), k_find_options, k_max_find_matches + 1);
      break;
    case find_step::next:
      webkit_find_controller_search_next(finder);
      break;
    case find_step::previous:
      webkit_find_controller_search_previous(finder);
      break;
  }
}

void window_record::show_find_count(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(find_count), text.c_str());
}

void window_record::show_print_dialog() {
  GtkWidget* dialog = gtk_print_unix_dialog_new("Print", window);
  auto* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_manual_capabilities(
      chooser, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS |
                                    GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                    GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                    GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP));
  gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
  // Printed to a file, the page is offered under its title, in the folder used last (at first the
  // documents folder, or the home folder).
  g_autoptr(GtkPrintSettings) settings =
      g_print_settings != nullptr ? gtk_print_settings_copy(g_print_settings) : gtk_print_settings_new();
  std::string folder;
  if (const char* last = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI)) {
    g_autoptr(GFile) file = g_file_new_for_uri(last);
    g_autoptr(GFile) parent = g_file_get_parent(file);
    g_autofree char* parent_uri = parent != nullptr ? g_file_get_uri(parent) : nullptr;
    if (parent_uri != nullptr) folder = parent_uri;
  }
  if (folder.empty()) {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    g_autofree char* uri =
        g_filename_to_uri(documents != nullptr ? documents : g_get_home_dir(), nullptr, nullptr);
    if (uri != nullptr) folder = uri;
  }
  // The file's whole address: the print-to-file printer takes the folder setting for a path in
  // some versions of the toolkit and for an address in others.
  const char* title = webkit_web_view_get_title(view);
  const std::string name = print_file_name(title ? title : "") + ".pdf";
  g_autofree char* escaped = g_uri_escape_string(name.c_str(), nullptr, TRUE);
  const std::string output = folder + "/" + escaped;
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, output.c_str());
  gtk_print_unix_dialog_set_settings(chooser, settings);
  if (g_page_setup != nullptr) gtk_print_unix_dialog_set_page_setup(chooser, g_page_setup);
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_application(GTK_WINDOW(dialog), state->backend->gtk_app);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  keep_inspector_away(GTK_WINDOW(dialog));
  g_signal_connect(dialog, "response", G_CALLBACK(on_print_response), this);
  gtk_window_present(GTK_WINDOW(dialog));
}

std::optional<std::string> window_record::application_for(const std::string& scheme) {
  g_autoptr(GAppInfo) app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
  if (app == nullptr) return std::nullopt;
  const char* name = g_app_info_get_display_name(app);
  return std::string(name != nullptr ? name : g_app_info_get_name(app));
}

void window_record::download(const std::string& url) {
  g_autoptr(WebKitDownload) started = webkit_web_view_download_uri(view, url.c_str());
}

void window_record::show_download(std::uint64_t id, const std::optional<download_notice>& notice) {
  const auto it = download_rows.find(id);
  if (it != download_rows.end()) {
    gtk_box_remove(GTK_BOX(download_list), it->second);
    download_rows.erase(it);
  }
  if (notice) {
    GtkWidget* row = make_download_row(*this, id, *notice);
    gtk_box_append(GTK_BOX(download_list), row);
    download_rows[id] = row;
  }
  gtk_widget_set_visible(download_list, !download_rows.empty());
}

// ---------------------------------------------------------------------------------------------

std::string menu_accelerator(window_command c) {
  const auto chord = menu_key(key_platform::linux_desktop, c);
  if (!chord) return {};
  g_char_ptr name(gtk_accelerator_name(gdk_keyval_from_name(std::string(chord->key).c_str()),
                                       gdk_modifiers(chord->modifiers)));
  return name.get();
}

GtkWidget* connect_comforts(window_record& rec) {
  add_command_actions(rec);
  GtkEventController* inspector_keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(inspector_keys, GTK_PHASE_CAPTURE);
  g_signal_connect(inspector_keys, "key-pressed", G_CALLBACK(on_inspector_keys), &rec);
  gtk_widget_add_controller(GTK_WIDGET(rec.window), inspector_keys);
  GtkEventController* keys_first = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys_first, GTK_PHASE_CAPTURE);
  g_signal_connect(keys_first, "key-pressed", G_CALLBACK(on_shell_key_first), &rec);
  gtk_widget_add_controller(GTK_WIDGET(rec.window), keys_first);
  GtkEventController* keys_left = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys_left, GTK_PHASE_BUBBLE);
  g_signal_connect(keys_left, "key-pressed", G_CALLBACK(on_shell_key_left), &rec);
  gtk_widget_add_controller(GTK_WIDGET(rec.window), keys_left);
  // A page whose web process stops answering never hands back a key it was given.
  g_signal_connect(rec.view, "notify::is-web-process-responsive",
                   G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
                     if (webkit_web_view_get_is_web_process_responsive(view)) return;
                     guarded("key", [&] { record(data).core.page_unresponsive(); });
                   }),
                   &rec);
  g_signal_connect(rec.window, "notify::fullscreened",
                   G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer data) {
                     const bool on = gtk_window_is_fullscreen(w) != FALSE;
                     guarded("full screen", [&] { record(data).core.full_screen_changed(on); });
                   }),
                   &rec);
  GtkGesture* buttons = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(buttons), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(buttons), GTK_PHASE_CAPTURE);
  g_signal_connect(buttons, "pressed", G_CALLBACK(on_button), &rec);
  gtk_widget_add_controller(GTK_WIDGET(rec.window), GTK_EVENT_CONTROLLER(buttons));

  WebKitFindController* finder = webkit_web_view_get_find_controller(rec.view);
  g_signal_connect(finder, "counted-matches", G_CALLBACK(on_found), &rec);
  g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(on_not_found), &rec);
  g_signal_connect(rec.view, "print", G_CALLBACK(on_page_print), &rec);
  g_signal_connect(rec.view, "context-menu", G_CALLBACK(on_context_menu), &rec);
  // Loading the dictionaries holds the main thread a while (bench/README.md): not while the first page is
  // still to be requested (its request waits for the main thread's navigation decision), but once it has
  // committed, before anyone can type into it.
  g_signal_connect(rec.view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) check_spelling(webkit_web_view_get_context(view));
                   }),
                   nullptr);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(rec.view));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), make_find_bar(rec));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), make_download_list(rec));
  return overlay;
}

}  // namespace webshell::detail
