// The baseline for start-up: the least a GTK 3 + WebKitGTK 4.1 program does to show a page.
// It serves the files of a folder through the same custom scheme as the program, in a window of
// the same size and place, and does nothing else: no bridge, no scripts of its own, no probe, no
// embedded or compressed assets. bench/compare gives it a static copy of the program's page as
// drawn (the terminal list), which it makes with the second form:
//
//   vellomark-bench-minimal-window PAGE-FOLDER
//   vellomark-bench-minimal-window --snapshot OUT ANSWERS PAGE-FOLDER
//
// --snapshot loads the built page with a stand-in bridge that answers each command from ANSWERS
// (JSON: command name -> {"ok": bool, "value": answer or rejection}, the program's own answers),
// waits until the page has stayed unchanged for a second after its last answer, and writes the
// document as drawn, without its scripts, to OUT.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

const char* content_type(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".html") return "text/html";
    if (ext == ".js") return "text/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& root = *static_cast<const std::filesystem::path*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    const std::filesystem::path file = root / path.substr(1);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    GBytes* body = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()),
                                     content_type(file));
    g_object_unref(stream);
    g_bytes_unref(body);
}

// The stand-in bridge; ANSWERS goes where %ANSWERS% stands. The copy is taken a second after
// the last call or answer, without scripts (nor module preloads), so it draws without running.
constexpr std::string_view kStandInBridge = R"JS((() => {
  const answers = %ANSWERS%;
  let timer = 0;
  const snap = () => {
    const copy = document.documentElement.cloneNode(true);
    copy.querySelectorAll("script, link[rel=modulepreload]").forEach((node) => node.remove());
    window.__vellomarkSnapshot = "<!doctype html>\n" + copy.outerHTML;
  };
  const settle = () => { clearTimeout(timer); timer = setTimeout(snap, 1000); };
  window.__VELLOMARK_INTERNALS__ = {
    invoke(name) {
      settle();
      const answer = answers[name];
      return new Promise((resolve, reject) => setTimeout(() => {
        settle();
        if (answer && answer.ok) resolve(answer.value);
        else reject(answer ? answer.value : "no answer for " + name);
      }, 0));
    },
  };
})();)JS";

struct Snapshot {
    WebKitWebView* view;
    std::string out;
    int polls = 0;
    int status = 1;
};

void on_snapshot_text(GObject* view, GAsyncResult* result, gpointer data) {
    auto& snapshot = *static_cast<Snapshot*>(data);
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (value == nullptr) return;
    char* text = jsc_value_to_string(value);
    if (text != nullptr && *text != '\0') {
        std::ofstream(snapshot.out, std::ios::binary) << text;
        snapshot.status = 0;
        gtk_main_quit();
    }
    g_free(text);
    g_object_unref(value);
}

gboolean poll_snapshot(gpointer data) {
    auto& snapshot = *static_cast<Snapshot*>(data);
    if (++snapshot.polls > 600) {  // a minute
        g_printerr("the page never settled\n");
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    webkit_web_view_evaluate_javascript(snapshot.view, "window.__vellomarkSnapshot || ''", -1,
                                        nullptr, nullptr, nullptr, &on_snapshot_text, &snapshot);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const bool snapshot_mode = argc == 5 && std::string_view(argv[1]) == "--snapshot";
    if (argc != 2 && !snapshot_mode) {
        g_printerr("usage: vellomark-bench-minimal-window [--snapshot OUT ANSWERS] PAGE-FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[argc - 1];
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "app", serve,
                                           const_cast<std::filesystem::path*>(&root), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Minimal");
    gtk_window_set_default_size(GTK_WINDOW(window), 700, 550);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new();
    Snapshot snapshot{WEBKIT_WEB_VIEW(view), snapshot_mode ? argv[2] : ""};
    if (snapshot_mode) {
        std::ifstream in(argv[3], std::ios::binary);
        std::ostringstream answers;
        answers << in.rdbuf();
        std::string script(kStandInBridge);
        script.replace(script.find("%ANSWERS%"), 9, answers.str());
        WebKitUserScript* bridge =
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(
            webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), bridge);
        webkit_user_script_unref(bridge);
        g_timeout_add(100, &poll_snapshot, &snapshot);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return snapshot_mode ? snapshot.status : 0;
}
