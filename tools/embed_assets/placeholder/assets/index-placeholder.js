// Placeholder page, embedded until the real page can be built: it asks the native side for the
// terminals once and prints the answer (or the error text) into #answer; body[data-state] tells
// a test when the answer has come.
const root = document.getElementById("root");

const logo = document.createElement("img");
logo.src = "/assets/logo-placeholder.png";
logo.alt = "Vellomark";
logo.className = "logo";

const heading = document.createElement("h1");
heading.textContent = "Vellomark Manager";

const answer = document.createElement("pre");
answer.id = "answer";
answer.textContent = "Scanning terminals\u2026";

root.append(logo, heading, answer);

function show(state, text) {
  answer.textContent = text;
  document.body.dataset.state = state;
}

const internals = window.__VELLOMARK_INTERNALS__;
if (!internals || typeof internals.invoke !== "function") {
  show("failed", "The native bridge is missing.");
} else {
  internals.invoke("scan_mt5", {}).then(
    (value) => show("answered", JSON.stringify(value, null, 2)),
    (error) => show("failed", typeof error === "string" ? error : String(error)),
  );
}
