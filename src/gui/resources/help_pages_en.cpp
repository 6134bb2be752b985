// The help pages in English. Control names are quoted “like this” exactly as the controls show
// them (without the mnemonic).
#include "gui/resources/help_pages.h"

namespace {

// The links use the topic numbers, so renumbering a page means changing every "topic:N" that
// points to it. Topic 10 is the contents page and links to each of the other pages; a new page
// needs its link added there. Adjacent literals are joined with nothing between them, so a blank
// between words must stand inside one of the quotes. The bodies are HTML: a literal "<" is written
// &lt;, as in the arrow buttons. Limits such as 60 log lines or 80 to 1048576 bytes are plain text
// here and do not follow the code when it changes.
const HelpPage kPages[] = {
    {10, "KORVEL Help — Contents",
     "<p>KORVEL is a two-pane FTP client: the local computer on the left, the remote server on "
     "the right. Each side has a directory line, a file mask, a directory list, a file list and "
     "a row of buttons.</p>"
     "<h3>Getting started</h3><ol><li>Press “Connect”, pick a session profile (host, user, "
     "password) and press “OK”.</li>"
     "<li>Double-click a directory in the right-hand directory list to enter it.</li>"
     "<li>Select files and press <b>&lt;--</b> to receive or <b>--&gt;</b> to send them.</li>"
     "<li>Once connected the “Connect” button reads “Close”: press it to disconnect. “Exit” "
     "leaves the program.</li></ol>"
     "<h3>Topics</h3><ul>"
     "<li><a href=\"topic:30\">The session profile dialog</a></li>"
     "<li><a href=\"topic:35\">Advanced connection settings</a></li>"
     "<li><a href=\"topic:80\">Password prompt</a>, <a href=\"topic:82\">firewall password "
     "prompt</a>, <a href=\"topic:85\">account prompt</a></li>"
     "<li><a href=\"topic:140\">Status lines and the message log</a></li>"
     "<li><a href=\"topic:145\">Command-line transfers</a></li>"
     "<li><a href=\"topic:150\">Several windows</a></li>"
     "<li><a href=\"topic:180\">Directory names</a>, <a href=\"topic:185\">new directory "
     "names</a>, <a href=\"topic:650\">removing a remote directory</a></li>"
     "<li><a href=\"topic:200\">Transfer modes</a></li>"
     "<li><a href=\"topic:220\">File lists and transfers</a></li>"
     "<li><a href=\"topic:230\">Viewing files and the log window</a></li>"
     "<li><a href=\"topic:260\">Options</a>, <a href=\"topic:263\">session options</a>, "
     "<a href=\"topic:265\">auto-mode extensions</a>, <a href=\"topic:266\">program "
     "options</a></li>"
     "<li><a href=\"topic:270\">E-mail address</a></li>"
     "<li><a href=\"topic:380\">About KORVEL</a></li>"
     "<li><a href=\"topic:530\">File associations</a></li>"
     "<li><a href=\"topic:630\">Local file names</a>, <a href=\"topic:640\">remote file "
     "names</a></li>"
     "<li><a href=\"topic:700\">SITE commands</a>, <a href=\"topic:710\">sending a "
     "command</a></li></ul>"
     "<p>F1 or “Help” in any dialog shows the help for that place; Ctrl+F1 on a button shows the "
     "help for that button.</p>"},
    {30, "The Session Profile Dialog",
     "<p>A session profile remembers how to reach one server: name, host, user, password, "
     "account, the initial remote and local directories, file masks and the host type.</p>"
     "<ul><li>Pick a profile from the “Profile name” list, or press “New” and fill in the "
     "fields.</li>"
     "<li>“Save” writes the profile to KORVEL.INI; the password is kept only when “Save "
     "password” is checked. “Delete” asks first, then removes the profile.</li>"
     "<li>“Anonymous login” sets the user to <tt>anonymous</tt> with your e-mail address as the "
     "password.</li>"
     "<li><tt>origdir</tt> as the “Local PC” directory under “Initial directories” means the "
     "directory the program was started in.</li>"
     "<li>“Advanced” sets the port, time-out, retries, passive mode and the firewall.</li>"
     "<li>“OK” connects with this profile; “Cancel” does not connect.</li></ul>"},
    {35, "Advanced Connection Settings",
     "<ul><li>“Connect retries”: how many more times a failed connect is tried.</li>"
     "<li>“Network timeout”: seconds to wait for the server's reply before the operation "
     "stops.</li>"
     "<li>“Remote port”: the FTP server's port, usually 21.</li>"
     "<li>“Initial command”: a command sent after logging on; “Local file mask” and “Remote file "
     "mask”: the lists' masks for this profile.</li>"
     "<li>“Passive transfers” (PASV): the server opens the data port, which firewalls and NAT "
     "routers usually need.</li>"
     "<li>“Use firewall”: log on through the host under “Firewall information”, in the way "
     "chosen under “Firewall type”.</li>"
     "<li>“Encryption”: plain FTP; TLS if the server offers it (plain only when the server does "
     "not know AUTH TLS, with a warning); explicit TLS required; or implicit TLS (port 990). "
     "With TLS the password, the listings and the files travel encrypted, and a server "
     "certificate that cannot be verified is shown for you to trust once, always, or not.</li>"
     "</ul>"},
    {80, "Password Prompt",
     "<p>The server asks for a password and the profile holds none. What you type is shown as "
     "placeholder characters. “Cancel” does not log on.</p>"
     "<p>To be spared the prompt next time, check “Save password” in the session profile "
     "dialog. KORVEL.INI can be read and written only by you.</p>"},
    {82, "Firewall Password Prompt",
     "<p>The firewall asks for its own password (not the FTP server's). The firewall's user and "
     "host are under “Firewall information” in the advanced connection settings.</p>"},
    {85, "Account Prompt",
     "<p>Some servers, mainframes mostly, ask for an account (the ACCT command) after the "
     "password. Enter the account your administrator gave you; if you have none, try "
     "“Cancel”.</p>"},
    {140, "Status Lines and the Message Log",
     "<p>The two status lines at the bottom of the main window show the newest two messages: "
     "FTP commands sent, the server's replies, transfer results and errors.</p>"
     "<ul><li>The small scroll bar beside them goes back through the last 60 lines.</li>"
     "<li>“Log Window” opens the log window with the whole log, which “Save as...” writes to a "
     "file.</li>"
     "<li>Debug messages, starting with <tt>[</tt>, are kept only while “Debug messages” is "
     "checked in the program options.</li></ul>"},
    {145, "Command-Line Transfers",
     "<p>Form: <tt>host:full_path [local:local_path] [-ascii]</tt>, or "
     "<tt>ftp://user@host/path</tt>. The program makes that one transfer and ends.</p>"
     "<p>Example: <tt>korvel ftp.example.org:/pub/README local:/tmp/README -ascii</tt></p>"
     "<p>The option <tt>-i FILE</tt> names another INI file and <tt>-p NAME</tt> a profile; "
     "both come first. <tt>-n [NAME]</tt> opens one more main window (see "
     "<a href=\"topic:150\">several windows</a>); it counts only when no transfer follows.</p>"},
    {150, "Several Windows",
     "<p>“New window” in the FTP menu's “Connection” submenu (press the right mouse button "
     "on the window), or Ctrl+N, opens one more main window. Each main window has its own "
     "connection, session profile, session options, transfer mode and message log: two windows "
     "can be connected to different servers and browse and transfer at the same time, and "
     "“Cancel” in one stops only that window's transfer.</p>"
     "<ul><li>A new window starts with the profile of the window it was opened from; "
     "“Connect” chooses another.</li>"
     "<li>While several windows are open, each title shows its profile's name in brackets after "
     "the host, as in <tt>KORVEL ftp.example.org [home]</tt>.</li>"
     "<li>The program options are shared by all windows; the session options follow each "
     "window's profile. Every window writes to the one KORVEL.INI, and each write changes only "
     "its own keys, so no window overwrites what another has just saved.</li>"
     "<li>The program has one queue for folder transfers: while it works for one window, "
     "folders chosen in another are not added (the message log says so); send them once it "
     "has ended.</li>"
     "<li>“Exit” closes that window only and the others go on; the program ends when the last "
     "window closes, and the next start selects the profile of the window closed last.</li>"
     "<li>At start, <tt>korvel -n NAME</tt> opens one more window with that profile (a bare "
     "<tt>-n</tt>: the start profile), and may be repeated. A NAME cannot start with <tt>-</tt> "
     "nor hold <tt>:</tt>, <tt>/</tt> or <tt>\\</tt>; with any other word after them the "
     "whole line is a command-line transfer.</li></ul>"},
    {180, "Directory Names",
     "<p>Enter the directory to change to (“ChgDir”). For the remote side the drop-down lists "
     "the directories already read in this session.</p>"
     "<ul><li><tt>..</tt> goes up one level.</li><li>A name starting with <tt>/</tt> is a full "
     "path from the root.</li>"
     "<li>A double click in a directory list changes directory too.</li></ul>"},
    {185, "New Directory Names",
     "<p>Enter the name of the directory to create (“MkDir”). When the server cannot create "
     "directories the button is disabled.</p>"},
    {200, "Transfer Modes",
     "<ul><li>“ASCII”: text files; line ends are converted (LF here, CR LF on the network).</li>"
     "<li>“Binary”: bytes unchanged, for programs, archives and pictures.</li>"
     "<li><b>L8</b>: 8-bit logical bytes, for a few old hosts (chosen in the session "
     "options).</li>"
     "<li>“Auto”: files whose extension is in the list (such as .TXT) go as ASCII, everything "
     "else as Binary; the session options call it “Auto detect”.</li></ul>"},
    {220, "File Lists and Transfers",
     "<p>Select files in a list (Shift and Ctrl select several), then press <b>&lt;--</b> to "
     "receive from the server or <b>--&gt;</b> to send to it. Files dragged from a file manager "
     "onto the main window are sent.</p>"
     "<p>What a double click on a file does is set under “Double click” in the program options: "
     "“Transfer”, “View” or “Do nothing”. The “Transfer Status” dialog shown during a transfer "
     "has “Cancel” to stop it.</p>"
     "<h3>Keys</h3><ul><li>Enter: opens the selected directory, or does with the selected file "
     "what a double click does.</li><li>Backspace: goes up to the parent directory.</li>"
     "<li>Delete: deletes the selection (asking first while “Verify deletions” is "
     "checked).</li><li>F2: renames, with the old name filled in.</li>"
     "<li>F5: refreshes the lists of that side.</li><li>Ctrl+A: selects every file.</li>"
     "<li>&lt; and &gt;: receive and send the selected files.</li>"
     "<li>Esc: closes the viewer and the log window.</li></ul>"},
    {230, "Viewing Files and the Log Window",
     "<p>“View” opens the selected file in the viewer; a remote file is first received into a "
     "temporary file. The default viewer is a built-in read-only text window; “Text viewer” in "
     "the program options names another program.</p>"
     "<p>“Log Window” opens the log window with the whole message log.</p>"},
    {260, "Options",
     "<p>The options dialog opens the other settings dialogs and makes two saves:</p>"
     "<ul><li>“Program options”: settings of the whole program (<a href=\"topic:266\">program "
     "options</a>).</li>"
     "<li>“Session options”: options of the current profile (<a href=\"topic:263\">session "
     "options</a>).</li>"
     "<li>“Extensions”: the extensions auto mode sends as ASCII (<a href=\"topic:265\">auto-mode "
     "extensions</a>).</li>"
     "<li>“Associations”: extensions and the programs that open them (<a href=\"topic:530\">file "
     "associations</a>).</li>"
     "<li>“Save directory names”: keeps the current remote and local directories as this "
     "profile's initial directories (only while connected).</li>"
     "<li>“Save window position”: remembers the main window's place, size and splitters.</li>"
     "<li>“Exit” closes the dialog.</li></ul>"},
    {263, "Session Options",
     "<p>Options of the current profile: “Host type”, “Auto-update remote directory”, “Show "
     "transfer dialog”, “Use PASV transfer mode”, “Sort lists”, “Use firewall”, “Transfer mode”, "
     "“Show links as”, the unique names and “Ask for destination file names” under “File "
     "names”, and “Sounds”.</p>"
     "<p>“Save” keeps them in the current profile; “Save as default” makes them the default of "
     "every profile.</p>"},
    {265, "Auto-Mode Extensions",
     "<p>In auto mode files whose extension is in this list are sent as ASCII, everything else "
     "as Binary. Type an extension (such as <tt>.TXT</tt>) and press “Add”; select one and press "
     "“Delete” to remove it. “Close” writes the list to KORVEL.EXT.</p>"},
    {266, "Program Options",
     "<ul><li>“Text viewer”, “E-mail address”, “Transfer log file” and “Keep transfer "
     "log”.</li>"
     "<li>“Alternate screen layout” and “Buttons at the top” rearrange the main window at once; "
     "“Show full directory details”, “Auto save host settings”, “Verify deletions”, “Show "
     "connect dialog at start-up”, “Debug messages”.</li>"
     "<li>“List box font” and “Scaled font”: the font of the file lists; “Custom font” picks any "
     "font.</li>"
     "<li>“Double click”: what a double click on a file does; “Transfer rate”: shown in bits or "
     "bytes per second.</li>"
     "<li>“Language”: the language of the interface. With “As the system” a Chinese locale (or "
     "none at all) gives Chinese and every other locale English; a change takes effect at the "
     "next start.</li>"
     "<li>“Receive block” and “Send block”: the block size of each read and write, 80 to "
     "1048576 bytes; a value outside that range becomes the nearer limit.</li>"
     "<li>“Save” writes everything to KORVEL.INI; “Cancel” changes nothing.</li></ul>"},
    {270, "E-mail Address",
     "<p>For anonymous logons servers expect your e-mail address as the password. It is kept in "
     "KORVEL.INI and can be changed later under “E-mail address” in the program options.</p>"},
    {380, "About KORVEL",
     "<p>The about box shows the version, the system, free memory and the free space of the "
     "disk holding the current directory. “OK” closes it.</p>"},
    {530, "File Associations",
     "<p>Ties a “File extension” to a program (“Associate with program”, or pick one with "
     "“Browse...”) that opens files of that kind when they are run with “Exec”. A <tt>^</tt> in "
     "the command line stands for the file name. A file just received is never run itself, only "
     "opened through an association.</p>"},
    {630, "Local File Names",
     "<p>This prompt asks for a name on the local side:</p>"
     "<ul><li>Sending with STOR from the FTP menu: the local file to send.</li>"
     "<li>Receiving while “Ask for destination file names” is checked in the session options: "
     "the local name to save the file as; it starts with the name made from the remote "
     "one.</li></ul>"
     "<p>“Cancel” skips the file.</p>"},
    {640, "Remote File Names",
     "<p>This prompt asks for a name on the server's side:</p>"
     "<ul><li>Receiving with RETR from the FTP menu: the remote file to receive.</li>"
     "<li>Sending while “Ask for destination file names” is checked in the session options: the "
     "file's name on the server; it starts with the local name.</li></ul>"
     "<p>“Cancel” skips the file.</p>"},
    {650, "Removing a Remote Directory",
     "<p>Enter the remote directory to remove (“RmDir”). Most servers remove only empty "
     "directories.</p>"},
    {700, "SITE Commands",
     "<p>Enter a server-specific SITE command without the word SITE, for example <tt>CHMOD 644 "
     "file.txt</tt>. Which commands exist depends on the server; send <tt>HELP</tt> to see.</p>"},
    {710, "Sending a Command",
     "<p>Enter one raw FTP command; it goes to the server as typed and the reply shows in the "
     "status lines and the log window. Commands that open a data connection (LIST, RETR and so "
     "on) belong to their buttons instead.</p>"},
};

}  // namespace

// The span takes its length from the array, so an added page is included without another edit. It
// owns nothing: the table and its string literals live as long as the program, so callers may keep
// the span or pointers to its pages.
std::span<const HelpPage> EnglishHelpPages() { return kPages; }
