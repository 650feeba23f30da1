/* Control of the stand-in ElectrobunCore.dll, for tests.

   In process: bind standin_command and standin_free with GetProcAddress from
   the loaded stand-in. Across processes: set OV_STANDIN_CONTROL=tcp:HOST:PORT
   in the environment of the process that loads the stand-in; the library then
   connects to HOST:PORT as it loads, sends the line "hello<TAB>PID" and runs
   every line it receives as a command, answering each with one reply line.
   Lines end with "\n". OV_STANDIN_JOURNAL=PATH appends each journal line to
   PATH as the call happens. OV_STANDIN_SCRIPT holds commands, one per line,
   that run once before the first call into the library is journaled (to make
   a child process's very first calls fail, say).

   Tokens. Lines are fields separated by tabs. A field is a bare word or
   number, null, or a text in double quotes in which \\ \" \t \n \r and \xHH
   (other control bytes) are escaped. Booleans are 0 or 1; doubles are written
   in the shortest form that reads back to the same value.

   Journal. One line per call into the library, written when the call starts:
   the function's name, then each argument: texts quoted or null, booleans,
   numbers, callbacks as cb or null, out-cells as ptr or null. freeCoreString
   shows the text it gives back while that text is out, else unknown.

   Replies. "ok" followed by fields, or "err" followed by a quoted reason.

   Commands.
     reset                      empty the journal, the model, scripted results,
                                failures and events, the page-message queue and
                                its counts, the displays, and a pending loop stop
     journal                    ok, then each journal line as a quoted field
     journal_clear
     result NAME VALUE          the next call of NAME returns VALUE (read by
                                its return type; null for NULL); creating calls
                                use a non-zero VALUE as the new id, 0 fails;
                                several queue up in order
     fail NAME TEXT             the next call of NAME fails: it changes nothing,
                                returns its scripted result or zero (1 for the
                                event loop, which then does not run), and
                                electrobun_core_last_error gives TEXT after it
     displays PRIMARY ALL       texts for getPrimaryDisplay and getAllDisplays
                                (null: they return NULL)
     host_message VIEW TEXT     queue a page message for popNextQueuedHostMessage
     raise MODE KIND ARGS...    raise an event through the callback handed to
                                the library and wait for it; MODE loop (the loop
                                thread, or the caller's while no loop runs),
                                caller, or thread (a new thread). KIND and ARGS:
                                window-close ID, window-should-close ID,
                                window-move ID X Y, window-resize ID X Y W H,
                                window-focus ID, window-blur ID,
                                window-key ID A B C D, navigation VIEW URL
                                (replies ok VERDICT), webview-event VIEW NAME
                                DETAIL, event-bridge VIEW MSG, host-bridge VIEW
                                MSG, internal-bridge VIEW MSG, tray TRAY ACTION
                                (an unknown TRAY goes through the newest tray's
                                callback), url-open URL, app-reopen, quit.
                                The model follows the event first (a moved,
                                resized, focused, blurred or closed window, a
                                web view's address after did-navigate or
                                did-commit-navigation with a plain address);
                                err "no callback" when none was handed.
     during NAME KIND ARGS...   the next call of NAME (createWindow,
                                createWebview, createTray) raises event KIND
                                with ARGS (as for raise) on its own thread from
                                inside the call, once it has made its record;
                                the word new among ARGS stands for that id
     during_replies             ok, then for each event raised that way since
                                the last reset its reply line, quoted
     hold NAME                  the next call of NAME not yet held waits, once
                                it is journaled and before it does anything,
                                until released (as a busy core keeps its
                                caller); several queue up in order; reset
                                lets every held call go on
     release NAME               lets the oldest held call of NAME go on, or
                                the next one through when it has not come yet;
                                err "not held" when no hold of NAME is left
     stop                       stop the event loop (a stop while none runs
                                ends the next run at once)
     loop                       ok running= runs= thread= first_thread=
                                stop_pending=
     app [NAME=VALUE...]        show or change the process-wide settings
     windows | webviews | trays ok, then the ids
     window ID | webview ID | tray ID
                                ok, then NAME=VALUE for every field
     window_set ID NAME=VALUE...  (also webview_set, tray_set) change fields
     strings                    ok handed_out= released= bad= queued= (texts of
                                popNextQueuedHostMessage and freeCoreString)
     wait NAME COUNT MS         ok once NAME has been called COUNT times since
                                the journal was last cleared; err "timeout"
                                after MS milliseconds
     wait_loop MS               ok once the event loop runs; err "timeout"
     visible VERB ARGS...       what a person does in the visible mode (see
                                visible_control.cpp): menu TRAY, menu_open,
                                pick ACTION, type VIEW TEXT, panel VIEW,
                                frames WINDOW; err "not visible" when it is off

   Visible mode. OV_STANDIN_VISIBLE=1 mirrors the model with real windows, a
   panel per web view (address, zoom, the latest bridge messages, an input
   line that sends a typed page command through the host-bridge callback),
   notification-area icons with their menus, balloons for notifications, and
   the real monitors as displays; the event loop is then a message loop.
   What a person does to them changes the model and raises the callbacks.
     window_class NAME          register a window class named NAME for the
                                process's executable and keep it, as another
                                library of the process might: the process's
                                own registration of that name then fails
                                (this is how a test makes the notification
                                popups fail to start); not undone by reset

   Model. Window, web-view and tray ids come from one counter. closeWindow
   closes the window and hands its close event to the loop without waiting;
   with exit-on-last-window-closed (the default) the loop stops when the last
   open window has closed. A window is visible at creation when createWindow's
   tenth argument is true. The last-error text is kept per thread. */
#ifndef OV_STANDIN_CONTROL_H
#define OV_STANDIN_CONTROL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Runs one command; the reply is the library's, to be given back through
   standin_free. */
char* standin_command(const char* line);
void standin_free(char* reply);

typedef char* (*standin_command_fn)(const char* line);
typedef void (*standin_free_fn)(char* reply);

#ifdef __cplusplus
}
#endif

#endif
