// The account panel of the server's page: register, log in and out, change the password, and
// let others watch one's games or not. The login itself is the server's HttpOnly cookie, which
// the page never sees; the panel only asks api/account who is logged in. Names and passwords
// are checked as the server checks them before anything is sent.
import { kNameLength, nameProblem, passwordProblem } from "./account-rules.js";

// The account endpoints; each call resolves { ok, status, body } and never throws (a lost
// connection is { ok: false, status: 0 }).
export class AccountClient {
  // (The browser's fetch must be called unbound, not as a method of this object.)
  constructor(fetchImpl = (...args) => globalThis.fetch(...args)) {
    this.fetch_ = fetchImpl;
  }

  async call_(path, body) {
    const options = { cache: "no-store", credentials: "same-origin" };
    if (body !== undefined) {
      Object.assign(options, { method: "POST", headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body) });
    }
    try {
      const response = await this.fetch_(path, options);
      const answer = await response.json().catch(() => ({}));
      return { ok: response.ok, status: response.status, body: answer };
    } catch {
      return { ok: false, status: 0, body: {} };
    }
  }

  whoAmI() { return this.call_("api/account"); }
  register(name, password) { return this.call_("api/register", { name, password }); }
  login(name, password) { return this.call_("api/login", { name, password }); }
  logout() { return this.call_("api/logout", {}); }
  changePassword(oldPassword, newPassword) {
    return this.call_("api/password", { old: oldPassword, new: newPassword });
  }
  setWatchable(watchable) { return this.call_("api/account", { watchable }); }
}

// The sentence for an answer that is not ok.
export function refusal(answer) {
  if (answer.status === 0) return "The server cannot be reached.";
  return typeof answer.body?.error === "string" ? answer.body.error : `The server answered ${answer.status}.`;
}

function element(document, tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

// Builds the panel beside the server's choices; `say(text)` shows the page's messages.
export function offerAccountPanel({ say, document = globalThis.document, client = new AccountClient() }) {
  const choices = document.getElementById("server-choices");
  const toggle = element(document, "button", { id: "account-toggle", type: "button",
    textContent: "Account", title: "Your account on the server: your games are kept as yours" });
  choices.append(toggle);

  const field = (label, properties) => {
    const input = element(document, "input", properties);
    return [element(document, "label", {}, label, " ", input), input];
  };
  const [nameLabel, name] = field("Name", { id: "account-name", type: "text", maxLength: kNameLength,
    autocomplete: "username", spellcheck: false });
  const [passwordLabel, password] = field("Password", { id: "account-password", type: "password",
    autocomplete: "current-password" });
  const loginButton = element(document, "button", { id: "account-login", type: "submit",
    textContent: "Log in" });
  const registerButton = element(document, "button", { id: "account-register", type: "button",
    textContent: "Register" });
  const loginForm = element(document, "form", { className: "account-form" }, nameLabel,
    passwordLabel, element(document, "div", {}, loginButton, registerButton));

  const who = element(document, "p", { id: "account-who" });
  const [watchLabel, watchable] = [element(document, "label"), element(document, "input",
    { id: "account-watchable", type: "checkbox" })];
  watchLabel.append(watchable, " Let others watch my games");
  const [oldLabel, oldPassword] = field("Old password", { id: "account-old", type: "password",
    autocomplete: "current-password" });
  const [newLabel, newPassword] = field("New password", { id: "account-new", type: "password",
    autocomplete: "new-password" });
  const changeButton = element(document, "button", { id: "account-change", type: "submit",
    textContent: "Change password" });
  const changeForm = element(document, "form", { className: "account-form" }, oldLabel, newLabel,
    element(document, "div", {}, changeButton));
  const logoutButton = element(document, "button", { id: "account-logout", type: "button",
    textContent: "Log out" });
  const account = element(document, "div", { hidden: true }, who, watchLabel, changeForm,
    element(document, "div", {}, logoutButton));

  const note = element(document, "p", { id: "account-note", role: "status" });
  const close = element(document, "button", { type: "button", textContent: "Close" });
  const panel = element(document, "section", { id: "account", hidden: true },
    element(document, "header", {}, "Account", close), loginForm, account, note);
  panel.setAttribute("aria-label", "Account");
  document.body.append(panel);

  const tell = (text) => { note.textContent = text; };
  const show = (state) => {
    loginForm.hidden = !!state;
    account.hidden = !state;
    if (!state) return;
    who.textContent = `Logged in as ${state.name}.`;
    watchable.checked = state.watchable !== false;
  };
  const refresh = async () => {
    const answer = await client.whoAmI();
    show(answer.ok ? answer.body : null);
  };
  // A button is held while its request is out, so that a double click is one request.
  const busy = async (button, work) => {
    if (button.disabled) return;
    button.disabled = true;
    try { await work(); } finally { button.disabled = false; }
  };
  const enter = (how, button) => busy(button, async () => {
    const problem = nameProblem(name.value) ?? passwordProblem(password.value);
    if (problem) return tell(problem);
    const answer = await client[how](name.value, password.value);
    if (!answer.ok) return tell(refusal(answer));
    password.value = "";
    tell("");
    show(answer.body);
    say(`Logged in as ${answer.body.name}.`);
  });

  loginForm.addEventListener("submit", (event) => {
    event.preventDefault();
    enter("login", loginButton);
  });
  registerButton.addEventListener("click", () => enter("register", registerButton));
  logoutButton.addEventListener("click", () => busy(logoutButton, async () => {
    const answer = await client.logout();
    if (!answer.ok) return tell(refusal(answer));
    show(null);
    tell("Logged out.");
  }));
  changeForm.addEventListener("submit", (event) => {
    event.preventDefault();
    busy(changeButton, async () => {
      const problem = passwordProblem(newPassword.value);
      if (problem) return tell(problem);
      const answer = await client.changePassword(oldPassword.value, newPassword.value);
      if (answer.status === 401) await refresh();
      if (!answer.ok) return tell(refusal(answer));
      oldPassword.value = newPassword.value = "";
      tell("The password is changed; your other logins are logged out.");
    });
  });
  watchable.addEventListener("change", async () => {
    const wanted = watchable.checked;
    const answer = await client.setWatchable(wanted);
    if (!answer.ok) {
      watchable.checked = !wanted;
      if (answer.status === 401) await refresh();
      return tell(refusal(answer));
    }
    tell(wanted ? "Others may watch your games." : "Your games are not shown to watch.");
  });
  toggle.addEventListener("click", () => {
    panel.hidden = !panel.hidden;
    if (!panel.hidden) refresh();
  });
  close.addEventListener("click", () => { panel.hidden = true; });
  refresh();
  return { panel, refresh };
}
