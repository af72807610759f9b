/*
 * Builds the two page scripts that give a page its global API, and hands them to the shell as one
 * span of constant views. The first script defines `window.__VELLOMARK__`: every call goes through
 * one `invoke`, which uses a mock handler set through `mocks.mockInvoke` when there is one and
 * otherwise the shell's bridge. Each service's functions are generated from its command list,
 * named in camel case (for example "set_title" becomes `setTitle`). Event handlers are kept in a
 * map of callbacks by numbered id, which the shell runs through `core.runCallback`. The second
 * script adds the URL-opening functions to that object.
 */
#include "permissions/page_api_scripts.h"

#include <array>

namespace vellomark::permissions {
namespace {

// The command lists here use the catalog's names; a test holds them to the catalog.
constexpr std::string_view kGlobalApi = R"js((function () {
  'use strict';
  if (window.__VELLOMARK__) return;

  // Every page-service command by service, as the page calls it: "<service>.<command>".
  var commands = {
    app: ['bundle_type', 'data_store_identifiers', 'default_window_icon', 'hide', 'identifier',
      'name', 'register_listener', 'remove_data_store', 'remove_listener', 'set_dock_visibility',
      'set_theme', 'shell_version', 'show', 'version'],
    event: ['emit', 'emit_to', 'listen', 'unlisten'],
    image: ['from_bytes', 'from_path', 'new', 'rgba', 'size'],
    menu: ['append', 'create_default', 'get', 'insert', 'is_checked', 'is_enabled', 'items', 'new',
      'popup', 'prepend', 'remove', 'remove_at', 'set_accelerator', 'set_as_app_menu',
      'set_as_macos_help_menu', 'set_as_macos_window_menu', 'set_as_window_menu', 'set_checked',
      'set_enabled', 'set_icon', 'set_text', 'text'],
    path: ['basename', 'dirname', 'extname', 'is_absolute', 'join', 'normalize', 'resolve',
      'resolve_directory'],
    resources: ['close'],
    tray: ['get_by_id', 'new', 'remove_by_id', 'set_icon', 'set_icon_as_template', 'set_menu',
      'set_show_menu_on_left_click', 'set_temp_dir_path', 'set_title', 'set_tooltip', 'set_visible'],
    webview: ['clear_all_browsing_data', 'close', 'create', 'create_window', 'hide',
      'internal_toggle_devtools', 'list', 'position', 'print', 'reparent', 'set_auto_resize',
      'set_background_color', 'set_focus', 'set_position', 'set_size', 'set_zoom', 'show', 'size'],
    window: ['available_monitors', 'center', 'close', 'create', 'current_monitor', 'cursor_position',
      'destroy', 'hide', 'inner_position', 'inner_size', 'internal_toggle_maximize',
      'is_always_on_top', 'is_closable', 'is_decorated', 'is_enabled', 'is_focused',
      'is_fullscreen', 'is_maximizable', 'is_maximized', 'is_minimizable', 'is_minimized',
      'is_resizable', 'is_visible', 'list', 'maximize', 'minimize', 'monitor_from_point',
      'outer_position', 'outer_size', 'primary_monitor', 'request_user_attention', 'scale_factor',
      'set_always_on_bottom', 'set_always_on_top', 'set_background_color', 'set_badge_count',
      'set_badge_label', 'set_closable', 'set_content_protected', 'set_cursor_grab',
      'set_cursor_icon', 'set_cursor_position', 'set_cursor_visible', 'set_decorations',
      'set_effects', 'set_enabled', 'set_focus', 'set_focusable', 'set_fullscreen', 'set_icon',
      'set_ignore_cursor_events', 'set_max_size', 'set_maximizable', 'set_min_size',
      'set_minimizable', 'set_overlay_icon', 'set_position', 'set_progress_bar', 'set_resizable',
      'set_shadow', 'set_simple_fullscreen', 'set_size', 'set_size_constraints', 'set_skip_taskbar',
      'set_theme', 'set_title', 'set_title_bar_style', 'set_visible_on_all_workspaces', 'show',
      'start_dragging', 'start_resize_dragging', 'theme', 'title', 'toggle_maximize',
      'unmaximize', 'unminimize']
  };

  var mock = null;
  function invoke(name, args) {
    var sent = args === undefined ? {} : args;
    if (mock) {
      try {
        return Promise.resolve(mock(name, sent));
      } catch (e) {
        return Promise.reject(e);
      }
    }
    var bridge = window.__VELLOMARK_INTERNALS__;
    if (!bridge || typeof bridge.invoke !== 'function') {
      return Promise.reject(new Error('The native bridge is not available'));
    }
    return bridge.invoke(name, sent);
  }

  // Callbacks that the shell runs by id, e.g. for events the page listens to.
  var callbacks = new Map();
  var nextCallback = 1;
  function transformCallback(callback, once) {
    var id = nextCallback++;
    callbacks.set(id, { callback: callback, once: !!once });
    return id;
  }
  function runCallback(id, payload) {
    var entry = callbacks.get(id);
    if (!entry) return false;
    if (entry.once) callbacks.delete(id);
    entry.callback(payload);
    return true;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function camel(name) {
    return name.replace(/_([a-z])/g, function (_, c) { return c.toUpperCase(); });
  }
  // One function per command, taking the command's arguments object.
  function calls(service) {
    var module = {};
    commands[service].forEach(function (command) {
      module[camel(command)] = function (args) { return invoke(service + '.' + command, args); };
    });
    return module;
  }
  // The same functions bound to one window or web view by label; a bare value goes as "value".
  function bind(target, service, label) {
    commands[service].forEach(function (command) {
      if (command === 'list' || command === 'create' || command === 'create_window') return;
      target[camel(command)] = function (arg) {
        var args = { label: label };
        if (arg !== null && typeof arg === 'object' && !Array.isArray(arg)) Object.assign(args, arg);
        else if (arg !== undefined) args.value = arg;
        return invoke(service + '.' + command, args);
      };
    });
    return target;
  }
  function freeze(module) {
    return Object.freeze(module);
  }

  function Resource(rid) {
    this.rid = rid;
  }
  Resource.prototype.close = function () {
    return invoke('resources.close', { rid: this.rid });
  };

  function Size(kind) {
    return function (width, height) {
      this.type = kind;
      this.width = width;
      this.height = height;
    };
  }
  function Position(kind) {
    return function (x, y) {
      this.type = kind;
      this.x = x;
      this.y = y;
    };
  }
  var LogicalSize = Size('Logical');
  var PhysicalSize = Size('Physical');
  var LogicalPosition = Position('Logical');
  var PhysicalPosition = Position('Physical');
  LogicalSize.prototype.toPhysical = function (scale) {
    return new PhysicalSize(this.width * scale, this.height * scale);
  };
  PhysicalSize.prototype.toLogical = function (scale) {
    return new LogicalSize(this.width / scale, this.height / scale);
  };
  LogicalPosition.prototype.toPhysical = function (scale) {
    return new PhysicalPosition(this.x * scale, this.y * scale);
  };
  PhysicalPosition.prototype.toLogical = function (scale) {
    return new LogicalPosition(this.x / scale, this.y / scale);
  };

  // Registers `handler` as a callback through `register`; resolves to the function that removes it
  // through `remove`, which names the listener under `idKey`.
  function listenThrough(register, remove, idKey, args, handler) {
    var id = transformCallback(handler);
    args.handler = id;
    return invoke(register, args).then(
      function (listenerId) {
        return function () {
          unregisterCallback(id);
          var removeArgs = { event: args.event };
          removeArgs[idKey] = listenerId;
          return invoke(remove, removeArgs);
        };
      },
      function (error) {
        unregisterCallback(id);
        throw error;
      });
  }

  var event = calls('event');
  event.listen = function (name, handler, options) {
    var target = options && options.target;
    return listenThrough('event.listen', 'event.unlisten', 'eventId', { event: name, target: target }, handler);
  };
  event.once = function (name, handler, options) {
    var unlisten = null;
    return event.listen(name, function (e) {
      if (unlisten) unlisten();
      handler(e);
    }, options).then(function (stop) {
      unlisten = stop;
      return stop;
    });
  };
  event.emit = function (name, payload) {
    return invoke('event.emit', { event: name, payload: payload });
  };
  event.emitTo = function (target, name, payload) {
    return invoke('event.emit_to', { target: target, event: name, payload: payload });
  };

  function Image(rid) {
    Resource.call(this, rid);
  }
  Image.prototype = Object.create(Resource.prototype);
  Image.prototype.constructor = Image;
  Image.prototype.rgba = function () {
    return invoke('image.rgba', { rid: this.rid }).then(function (bytes) {
      return new Uint8Array(bytes);
    });
  };
  Image.prototype.size = function () {
    return invoke('image.size', { rid: this.rid });
  };
  function image(promise) {
    return promise.then(function (rid) { return new Image(rid); });
  }
  var imageModule = calls('image');
  imageModule.Image = Image;
  imageModule.fromRgba = function (rgba, width, height) {
    return image(invoke('image.new', { rgba: Array.from(rgba), width: width, height: height }));
  };
  imageModule.fromBytes = function (bytes) {
    return image(invoke('image.from_bytes', { bytes: Array.from(bytes) }));
  };
  imageModule.fromPath = function (path) {
    return image(invoke('image.from_path', { path: path }));
  };

  // Native events that the shell sends: window events go to the window's listeners, picks in menus
  // and clicks on tray icons to every page listener.
  var windowEvents = {
    onResized: 'window:resized',
    onMoved: 'window:moved',
    onFocusChanged: 'window:focus-changed',
    onCloseRequested: 'window:close-requested',
    onThemeChanged: 'window:theme-changed'
  };
  function withWindowEvents(handle, label) {
    Object.keys(windowEvents).forEach(function (name) {
      handle[name] = function (handler) {
        return event.listen(windowEvents[name], handler, { target: label });
      };
    });
    return handle;
  }

  var internals = window.__VELLOMARK_INTERNALS__ || {};
  function currentWindow() {
    return withWindowEvents(bind({ label: internals.windowLabel }, 'window', internals.windowLabel),
      internals.windowLabel);
  }
  function currentWebview() {
    return bind({ label: internals.webviewLabel }, 'webview', internals.webviewLabel);
  }
  var windowModule = calls('window');
  windowModule.getCurrentWindow = currentWindow;
  windowModule.getWindow = function (label) {
    return withWindowEvents(bind({ label: label }, 'window', label), label);
  };
  var webviewModule = calls('webview');
  webviewModule.getCurrentWebview = currentWebview;
  webviewModule.getWebview = function (label) { return bind({ label: label }, 'webview', label); };

  var app = calls('app');
  app.getName = app.name;
  app.getVersion = app.version;
  app.getIdentifier = app.identifier;
  app.getShellVersion = app.shellVersion;
  app.getBundleType = app.bundleType;
  // Application events (the window's close request among them) reach `handler` until unlistened.
  app.listen = function (name, handler) {
    return listenThrough('app.register_listener', 'app.remove_listener', 'id', { event: name }, handler);
  };
  app.onCloseRequested = function (handler) { return app.listen(windowEvents.onCloseRequested, handler); };

  var menuModule = calls('menu');
  menuModule.onActivated = function (handler) { return event.listen('menu:activated', handler); };
  var trayModule = calls('tray');
  trayModule.onClicked = function (handler) { return event.listen('tray:clicked', handler); };

  var api = {
    app: freeze(app),
    core: freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      runCallback: runCallback,
      unregisterCallback: unregisterCallback,
      Resource: Resource
    }),
    dpi: freeze({
      LogicalSize: LogicalSize,
      PhysicalSize: PhysicalSize,
      LogicalPosition: LogicalPosition,
      PhysicalPosition: PhysicalPosition
    }),
    event: freeze(event),
    image: freeze(imageModule),
    menu: freeze(menuModule),
    mocks: freeze({
      mockInvoke: function (handler) { mock = handler; },
      clearMocks: function () { mock = null; }
    }),
    path: freeze(calls('path')),
    tray: freeze(trayModule),
    webview: freeze(webviewModule),
    webview_window: freeze({
      getCurrentWebviewWindow: function () {
        var handle = currentWindow();
        handle.webview = currentWebview();
        return handle;
      }
    }),
    window: freeze(windowModule)
  };
  Object.defineProperty(window, '__VELLOMARK__', { value: api, enumerable: true });
})();
)js";

// Runs after the global script and reads `window.__VELLOMARK__` when it runs: without that object,
// or when `opener` is already there, it returns at once, so running it again changes nothing.
// `defineProperty` with only `enumerable` set makes `opener` read-only and impossible to redefine,
// and the frozen object stops its functions from being replaced. It sends its calls through
// `api.core.invoke`, so a mock set through `mocks.mockInvoke` answers these calls too.
// `revealItemInDir` wraps a single path in an array, so ("a.txt") is sent as { paths: ["a.txt"] }.
// `openWith` is sent under the key `with`.
constexpr std::string_view kOpenerApi = R"js((function () {
  'use strict';
  var api = window.__VELLOMARK__;
  if (!api || api.opener) return;
  var invoke = api.core.invoke;
  Object.defineProperty(api, 'opener', {
    enumerable: true,
    value: Object.freeze({
      openPath: function (path, openWith) {
        return invoke('opener.open_path', { path: path, with: openWith });
      },
      openUrl: function (url, openWith) {
        return invoke('opener.open_url', { url: url, with: openWith });
      },
      revealItemInDir: function (paths) {
        return invoke('opener.reveal_item_in_dir', { paths: Array.isArray(paths) ? paths : [paths] });
      }
    })
  });
})();
)js";

// The order is needed: the opener script looks for the global object when it runs, so if it came
// first it would return and the page would get no `opener`. The global script returns early when
// `window.__VELLOMARK__` already exists, so adding it twice keeps the first object. In that
// script, a window or web view handle from `bind` adds its label to every call: a plain object
// argument is merged in, and any other defined value goes under "value". For example,
// `getWindow('main').setTitle('Hi')` sends `window.set_title` with { label: 'main', value: 'Hi' },
// and `list`, `create` and `create_window` are left off handles.
constexpr std::array<std::string_view, 2> kScripts{kGlobalApi, kOpenerApi};

}  // namespace

// The span views a constexpr array with static storage, and its elements view string literals, so
// both stay valid for the whole run of the program.
std::span<const std::string_view> page_api_scripts() { return kScripts; }

}  // namespace vellomark::permissions
