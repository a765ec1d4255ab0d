/*
 * Gives a GtkLabel subclass an accessible that names each link child after its visible text and
 * offers one ATK action per link. SetNoticeLinks stores the link list on the widget as object
 * data. Every accessible callback reaches that list through gtk_accessible_get_widget and LinksOf,
 * so the list is the only shared state, and the label's markup must already hold the links in the
 * same order. Naming happens when the list is set and again each time the label rebuilds its link
 * children.
 */
#include "platform/gtk/notice_label_gtk.h"

#include <gtk/gtk-a11y.h>

#include <utility>

namespace {

// Object-data key under which the label owns its heap vector of links; g_object_set_data_full
// frees the vector when it is replaced or when the label is finalized.
constexpr char kLinksKey[] = "talvo-notice-links";
constexpr char kActivate[] = "activate";

struct TalvoNoticeLabel {
  GtkLabel parent;
};
struct TalvoNoticeLabelClass {
  GtkLabelClass parent_class;
};
struct TalvoNoticeAccessible {
  GtkLabelAccessible parent;
};
struct TalvoNoticeAccessibleClass {
  GtkLabelAccessibleClass parent_class;
};

// Null when the accessible has lost its widget or no links were set; every caller treats that as
// zero actions.
const std::vector<platform::NoticeLink>* LinksOf(AtkAction* action) {
  GtkWidget* label = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  return label ? static_cast<const std::vector<platform::NoticeLink>*>(
                     g_object_get_data(G_OBJECT(label), kLinksKey))
               : nullptr;
}

gboolean DoAction(AtkAction* action, gint index) {
  const auto* links = LinksOf(action);
  if (!links || index < 0 || index >= static_cast<gint>(links->size()))
    return FALSE;
  GtkWidget* label = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  gboolean handled = FALSE;
  // Emits the same signal a click does. The handler's answer in |handled| is not consulted, so any
  // in-range index reports success.
  g_signal_emit_by_name(label, "activate-link", (*links)[index].target.c_str(),
                        &handled);
  return TRUE;
}

gint GetNActions(AtkAction* action) {
  const auto* links = LinksOf(action);
  return links ? static_cast<gint>(links->size()) : 0;
}

const gchar* GetName(AtkAction* action, gint index) {
  // Every action has the same name: with three links, index 2 gives "activate" and index 3 gives
  // null.
  return index >= 0 && index < GetNActions(action) ? kActivate : nullptr;
}

const gchar* GetDescription(AtkAction* action, gint index) {
  const auto* links = LinksOf(action);
  if (!links || index < 0 || index >= static_cast<gint>(links->size()))
    return nullptr;
  return (*links)[index].text.c_str();
}

void InitAction(AtkActionIface* iface) {
  iface->do_action = &DoAction;
  iface->get_n_actions = &GetNActions;
  iface->get_name = &GetName;
  iface->get_description = &GetDescription;
}

G_DEFINE_TYPE_WITH_CODE(TalvoNoticeAccessible,
                        talvo_notice_accessible,
                        GTK_TYPE_LABEL_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, InitAction))

// Each link's accessible is named by the link's visible text.
void NameLinks(AtkObject* accessible) {
  const auto* links = LinksOf(ATK_ACTION(accessible));
  if (!links)
    return;
  int count = atk_object_get_n_accessible_children(accessible);
  size_t next = 0;
  // Pairs the nth child with link role with the nth entry. With three link children and two
  // entries, the third child keeps its old name. Children that are not links are skipped without
  // using up an entry.
  for (int i = 0; i < count && next < links->size(); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(accessible, i);
    if (!child)
      continue;
    if (atk_object_get_role(child) == ATK_ROLE_LINK)
      atk_object_set_name(child, (*links)[next++].text.c_str());
    g_object_unref(child);
  }
}

// The label makes its links' accessibles anew whenever it lays out its text
// again, as when its mnemonics are shown or it is first shown itself; the
// new ones are named too.
void OnChildrenChanged(AtkObject* accessible, guint index, gpointer child) {
  // Chains to the parent class's handler first, then names the children the accessible holds now.
  auto* parent_class = ATK_OBJECT_CLASS(talvo_notice_accessible_parent_class);
  if (parent_class->children_changed)
    parent_class->children_changed(accessible, index, child);
  NameLinks(accessible);
}

void talvo_notice_accessible_init(TalvoNoticeAccessible*) {}
void talvo_notice_accessible_class_init(TalvoNoticeAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->children_changed = &OnChildrenChanged;
}

G_DEFINE_TYPE(TalvoNoticeLabel, talvo_notice_label, GTK_TYPE_LABEL)

void talvo_notice_label_init(TalvoNoticeLabel*) {}
void talvo_notice_label_class_init(TalvoNoticeLabelClass* label_class) {
  // Makes gtk_widget_get_accessible return the action-aware accessible for each label of this
  // type.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(label_class),
                                       talvo_notice_accessible_get_type());
}

}  // namespace

namespace platform {

GtkWidget* NewNoticeLabel() {
  return GTK_WIDGET(g_object_new(talvo_notice_label_get_type(), nullptr));
}

void SetNoticeLinks(GtkWidget* label, std::vector<NoticeLink> links) {
  g_object_set_data_full(
      G_OBJECT(label), kLinksKey, new std::vector<NoticeLink>(std::move(links)),
      +[](gpointer data) {
        delete static_cast<std::vector<NoticeLink>*>(data);
      });
  // Names the links of an accessible that already exists at once; later rebuilds are caught by
  // OnChildrenChanged.
  if (AtkObject* accessible = gtk_widget_get_accessible(label))
    NameLinks(accessible);
}

}  // namespace platform
