/* Drops a file on an X window as a file manager does, by the XDND protocol (version 5):
   enter with the type text/uri-list, a position at the window's centre, the drop, then the
   file's URI handed over through the XdndSelection. CI drops a file on the analyser.
   usage: xdrop WINDOW-ID FILE */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static Display* display;
/* `source` is the sender named in each message and the owner of the selection; `target` is the
   window dropped on. main sets both, and the atoms, before the helpers use them. */
static Window source, target;
static Atom aware, selection, enter, position, status, drop, finished, copy, uri_list;

/* Each of the XDND messages sent here carries the source window in l[0], so callers pass only the
   other four values. An empty event mask delivers the event to the client that created the target. */
static void send(Atom type, long l1, long l2, long l3, long l4) {
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

/* The next event, or 0 after five seconds without one. */
static int next_event(XEvent* event) {
    /* XPending has to come before poll: it flushes requests and finds events Xlib has already read
       from the socket, for which poll would wait in vain. */
    while (!XPending(display)) {
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        if (poll(&fd, 1, 5000) <= 0) return 0;
    }
    XNextEvent(display, event);
    return 1;
}

static int fail(const char* why) {
    fprintf(stderr, "xdrop: %s\n", why);
    return 1;
}

/* The version the target speaks, 0 when it takes no drops. */
static long target_version(void) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    long version = 0;
    /* Asks for one 32-bit item of type ATOM. A missing property or one of another type yields no
       items, so the version stays 0. Xlib returns 32-bit items as longs, hence the read through
       Atom. */
    if (XGetWindowProperty(display, target, aware, 0, 1, False, XA_ATOM, &type, &format, &items,
                           &after, &data) == Success &&
        data && items == 1)
        version = (long)*(Atom*)data;
    if (data) XFree(data);
    return version;
}

/* "file://" and the path, every byte outside the unreserved ones as %XX, then CRLF. */
static void file_uri(const char* path, char* uri, size_t size) {
    size_t at = (size_t)snprintf(uri, size, "file://");
    for (const unsigned char* p = (const unsigned char*)path; *p && at + 4 < size; ++p) {
        if (strchr("-._~/", *p) || (*p >= '0' && *p <= '9') ||
            ((*p | 32) >= 'a' && (*p | 32) <= 'z'))
            uri[at++] = (char)*p;
        else
            at += (size_t)snprintf(uri + at, size - at, "%%%02X", *p);
    }
    snprintf(uri + at, size - at, "\r\n");
}

/* Answers any request, since the requestor waits for a reply; a property of None tells it that the
   type asked for is not on offer. */
static void hand_over(const XSelectionRequestEvent* request, const char* uri) {
    XEvent reply = {0};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    if (request->target == uri_list) {
        /* The data must be in place before the notify goes out, because the requestor reads the
           property on receiving it. */
        XChangeProperty(display, request->requestor, request->property, uri_list, 8,
                        PropModeReplace, (const unsigned char*)uri, (int)strlen(uri));
        reply.xselection.property = request->property;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xdrop WINDOW-ID FILE\n");
        return 2;
    }
    char path[PATH_MAX], uri[3 * PATH_MAX + 16];
    /* A file URI needs an absolute path, and realpath also fails when the file does not exist. */
    if (!realpath(argv[2], path)) return fail("no such file");
    file_uri(path, uri, sizeof uri);
    display = XOpenDisplay(NULL);
    if (!display) return fail("cannot open the display");
    /* Base 0 takes the id in decimal or as 0x hex. */
    target = (Window)strtoul(argv[1], NULL, 0);
    aware = XInternAtom(display, "XdndAware", False);
    selection = XInternAtom(display, "XdndSelection", False);
    enter = XInternAtom(display, "XdndEnter", False);
    position = XInternAtom(display, "XdndPosition", False);
    status = XInternAtom(display, "XdndStatus", False);
    drop = XInternAtom(display, "XdndDrop", False);
    finished = XInternAtom(display, "XdndFinished", False);
    copy = XInternAtom(display, "XdndActionCopy", False);
    uri_list = XInternAtom(display, "text/uri-list", False);

    const long version = target_version() < 5 ? target_version() : 5;
    /* Also catches 0, the answer for a window without XdndAware. */
    if (version < 2) return fail("the window takes no drops");
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    /* Ownership comes before the enter message, as the target may ask for the data as soon as it
       knows of the drag. */
    XSetSelectionOwner(display, selection, source, CurrentTime);

    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child;
    /* XdndPosition takes root coordinates, not the window's own. */
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    /* The version sits in the top byte, so 5 gives 0x05000000. Bit 0 stays clear: the types are
       all in this message, with None in the unused places. */
    send(enter, version << 24, (long)uri_list, None, None);
    /* x goes in the upper 16 bits and y in the lower: (400, 300) packs to 26214700. */
    send(position, 0, (long)x << 16 | y, CurrentTime, (long)copy);

    XEvent event;
    int dropped = 0;
    /* Usually status, selection request and finished arrive in that order, but a request is served
       whenever it comes. Unrelated events are passed over. */
    while (next_event(&event)) {
        if (event.type == SelectionRequest) {
            hand_over(&event.xselectionrequest, uri);
        } else if (event.type == ClientMessage && event.xclient.message_type == status) {
            /* A target may send status more than once; the drop must go out only once. */
            if (dropped) continue;
            /* Bit 0 of l[1] is the target's acceptance. */
            if (!(event.xclient.data.l[1] & 1)) return fail("the window refused the drop");
            send(drop, 0, CurrentTime, None, None);
            dropped = 1;
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            XCloseDisplay(display);
            return 0;
        }
    }
    return fail(dropped ? "the window did not finish the drop" : "the window did not answer");
}
