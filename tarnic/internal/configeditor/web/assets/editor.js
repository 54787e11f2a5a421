// The settings editor page: reads the logger's settings through the local
// API, shows them in a form built from the settings and the schema, and
// validates, writes, locks and unlocks. Every API call carries the run's
// token, which the program's launch page hands over in the fragment of the
// URL; it is kept for this tab only and taken out of the address bar, so
// that it is neither shown nor bookmarked.
function takeToken() {
  const fromUrl = new URLSearchParams(location.hash.slice(1)).get("token");
  if (fromUrl) {
    sessionStorage.setItem("token", fromUrl);
    history.replaceState(null, "", location.pathname + location.search);
  }
  return sessionStorage.getItem("token") || "";
}
const token = takeToken();
const app = document.getElementById("app");
let schema = null;
let config = null;

async function api(method, path, body) {
  const opt = { method, headers: { "X-Editor-Token": token } };
  if (body !== undefined) {
    opt.headers["Content-Type"] = "application/json";
    opt.body = JSON.stringify(body);
  }
  const res = await fetch(path, opt);
  let data = null;
  try { data = await res.json(); } catch (e) { data = { error: res.statusText }; }
  if (!res.ok) throw new Error((data && data.error) || res.statusText);
  return data;
}

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "text") e.textContent = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) if (c) e.append(c);
  return e;
}

function status(text, ok) {
  const s = document.getElementById("status");
  s.textContent = text;
  s.className = ok ? "ok" : "error";
}

// The schema node of a value, with references and single-branch
// combinations followed.
function resolve(node) {
  for (let i = 0; node && i < 8; i++) {
    if (node.$ref && node.$ref.startsWith("#/")) {
      node = node.$ref.slice(2).split("/").reduce((n, k) => (n ? n[k] : undefined), schema);
    } else if (node.allOf && node.allOf.length === 1) {
      node = node.allOf[0];
    } else break;
  }
  return node || {};
}

function child(node, key) {
  node = resolve(node);
  if (typeof key === "number") {
    if (Array.isArray(node.prefixItems) && node.prefixItems[key]) return node.prefixItems[key];
    return node.items || {};
  }
  return (node.properties && node.properties[key]) || {};
}

function labelOf(node, key) {
  const n = resolve(node);
  return n.title || String(key);
}

// One input per leaf value; data-path holds the JSON pointer of the value.
function build(value, node, key, path) {
  const n = resolve(node);
  if (value !== null && typeof value === "object") {
    const fs = el("fieldset", { "data-path": path }, el("legend", { text: labelOf(node, key) }));
    if (n.description) fs.append(el("p", { text: n.description }));
    const keys = Array.isArray(value) ? value.map((_, i) => i) : Object.keys(value);
    for (const k of keys) fs.append(build(value[k], child(node, k), k, path + "/" + k));
    return fs;
  }
  let input;
  if (typeof value === "boolean") {
    input = el("input", { type: "checkbox", "data-kind": "boolean" });
    input.checked = value;
  } else if (Array.isArray(n.enum)) {
    input = el("select", { "data-kind": typeof value });
    for (const option of n.enum) input.append(el("option", { value: String(option), text: String(option) }));
    input.value = String(value);
  } else if (typeof value === "number") {
    input = el("input", { type: "number", step: "any", "data-kind": "number" });
    input.value = String(value);
  } else {
    input = el("input", { type: "text", "data-kind": value === null ? "null" : "string" });
    input.value = value === null ? "" : value;
  }
  input.setAttribute("data-path", path);
  input.name = path;
  const label = el("label", { class: "field" }, el("span", { text: labelOf(node, key) }), input);
  if (n.description) label.append(el("small", { text: n.description }));
  return label;
}

// The document as the form holds it now.
function collect() {
  const doc = JSON.parse(JSON.stringify(config));
  for (const input of document.querySelectorAll("#settings [data-kind]")) {
    const parts = input.getAttribute("data-path").split("/").slice(1);
    let target = doc;
    for (const p of parts.slice(0, -1)) target = target[p];
    const last = parts[parts.length - 1];
    const kind = input.getAttribute("data-kind");
    let v;
    if (kind === "boolean") v = input.checked;
    else if (kind === "number") v = input.value === "" ? null : Number(input.value);
    else if (kind === "null") v = input.value === "" ? null : input.value;
    else v = input.value;
    target[last] = v;
  }
  return doc;
}

function showSettings() {
  const box = document.getElementById("settings");
  box.replaceChildren();
  for (const key of Object.keys(config)) box.append(build(config[key], child(schema, key), key, "/" + key));
}

async function load() {
  config = await api("GET", "/api/config");
  showSettings();
  status("Settings read from the logger.", true);
}

function showLogger(info) {
  const dl = el("dl", { class: "logger", id: "logger" });
  const l = info.logger || {};
  const rows = [["Serial", l.serial], ["Name", l.name], ["Software", l.sw_version]];
  for (const [k, v] of rows) if (v !== undefined) dl.append(el("dt", { text: k }), el("dd", { text: String(v) }));
  return dl;
}

async function guarded(fn) {
  try { await fn(); } catch (e) { status(e.message, false); }
}

async function main() {
  const role = el("select", { id: "role" }, ...["user", "operator", "owner"].map((r) => el("option", { value: r, text: r })));
  const password = el("input", { type: "password", id: "password", placeholder: "password", autocomplete: "off" });
  const removePw = el("input", { type: "checkbox", id: "remove-password" });
  app.append(
    el("header", {}, el("h1", { text: "ZUV880 Config Editor" })),
    el("main", {},
      el("section", { id: "logger-box" }),
      el("div", { class: "bar" },
        el("button", { id: "reload", onclick: () => guarded(load), text: "Read" }),
        el("button", { id: "validate", onclick: () => guarded(async () => {
          await api("POST", "/api/config/validate", collect());
          status("The settings are valid.", true);
        }), text: "Validate" }),
        el("button", { id: "write", class: "primary", onclick: () => guarded(async () => {
          const doc = collect();
          const r = await api("POST", "/api/config", doc);
          config = doc;
          status(r.permissionMsg ? "Written; no permission to write: " + r.permissionMsg.join(", ") : "Settings written.", true);
        }), text: "Write" })),
      el("div", { class: "bar" }, role, password,
        el("label", {}, removePw, document.createTextNode(" remove password")),
        el("button", { id: "lock", onclick: () => guarded(async () => {
          await api("POST", "/api/lock", { role: role.value, password: password.value, remove_password: removePw.checked });
          status("Locked.", true);
        }), text: "Lock" }),
        el("button", { id: "unlock", onclick: () => guarded(async () => {
          await api("POST", "/api/unlock", { role: role.value, password: password.value });
          status("Unlocked.", true);
        }), text: "Unlock" }),
        el("button", { id: "lock-status", onclick: () => guarded(async () => {
          const s = await api("GET", "/api/lock-status");
          status("Role: " + s.role + ", locked: " + s.locked, true);
        }), text: "Lock status" }),
        el("button", { id: "exit", onclick: () => guarded(async () => {
          await api("POST", "/api/exit", {});
          status("The editor has ended; this page can be closed.", true);
        }), text: "Exit" })),
      el("div", { id: "status" }),
      el("form", { id: "settings", onsubmit: (e) => e.preventDefault() })));
  await guarded(async () => {
    const info = await api("GET", "/api/logger");
    document.getElementById("logger-box").append(showLogger(info));
    schema = await api("GET", "/api/schema");
    await load();
    document.body.setAttribute("data-ready", "1");
  });
}

main();
